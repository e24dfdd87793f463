// The vehicles' part of the frame's render preparation. For now vehicle
// bodies do not deform: there is nothing to update.
#pragma once

/// The per-frame update of deformed vehicle bodies.
void vehicle_deformation_update();
