// Character controllers. For now a controller is only the phantom that
// carries its human's collision filter word, and the pool has nothing to
// free (the level clear names itself in the physics trace).
#pragma once

class hkpPhantom;

class character_controller {
public:
    hkpPhantom* phantom = nullptr;
};

void character_controller_pool_free_all();
