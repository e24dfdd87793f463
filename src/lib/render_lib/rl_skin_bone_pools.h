// The skin bone pools ("RL_skin large bone pool", "RL_skin small bone
// pool"). For now the start-up's call, with an empty body.
#pragma once

void rl_skin_bone_pools_init();
