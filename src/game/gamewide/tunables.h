// Tunables: global variables of gameplay code (bools, floats, ints and
// four-float vectors) registered by name from their owners' static
// initialisers, and overridden by name from "tweak_table.xtbl" during the
// gameplay start-up and from the tables that content packages carry. The
// registry only knows where each variable lives; a variable that no row
// names keeps its compiled-in value.
//
// Registration happens during static initialisation on one thread; tables
// are applied on the main thread. Readers read the plain variables.
#pragma once

#include <cstdint>

struct dlc_package;
struct xml_element;

enum tweak_kind : int32_t {
    TWEAK_BOOL = 0,  // one byte
    TWEAK_FLOAT = 1,
    TWEAK_INT = 2,     // 32-bit
    TWEAK_VECTOR = 3,  // four floats
};

/// One tunable; owned by the registering file, alive for the whole run.
struct tweak_var {
    const char* name;  // compared without regard to case
    void* value;
    int32_t kind;
};

constexpr int32_t TWEAK_MAX = 640;

struct tweak_registry {
    tweak_var* vars[TWEAK_MAX];
    int32_t count;
};

/// Fill the record and append it unless a tunable of that name is registered
/// already (the first keeps receiving the values) or 640 are registered.
tweak_var* tweak_register_bool(tweak_var* record, const char* name, bool* variable);
tweak_var* tweak_register_float(tweak_var* record, const char* name, float* variable);
tweak_var* tweak_register_int(tweak_var* record, const char* name, int32_t* variable);
/// variable points at four floats.
tweak_var* tweak_register_vector(tweak_var* record, const char* name, float* variable);

/// Index of the tunable of that name (case ignored), or -1.
int32_t tweak_find(const char* name);
tweak_registry* tweak_registry_get();

/// Applies the rows of a parsed table (null: nothing). With a framework only
/// rows whose "Framework" (default "main") equals it, case ignored.
void tweak_table_apply(const xml_element* table, const char* framework);
/// Reads "tweak_table.xtbl" and applies it with the framework "main".
void tweak_table_load();
/// The content-package handler: for every installed package with an id of
/// 1-254, applies its own "tweak_table.xtbl" with the package's name as the
/// framework.
void tweak_tables_load_dlc(dlc_package* const* packages, uint32_t count);

/// What an arrest and a death cost the player (read by the gameplay driver).
extern float Busted_cost;
extern float Death_cost;
