// The sky orbitals. For now the start-up's technique lookup, with an empty
// body.
#pragma once

void rl_sky_orbitals_init();
