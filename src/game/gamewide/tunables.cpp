#include "game/gamewide/tunables.h"

#include <cmath>
#include <cstring>

#include "game/level/package_manager.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/hash/hash_functions.h"

float Busted_cost = 0.0f;
float Death_cost = 0.0f;

namespace {

constexpr const char* TWEAK_TABLE = "tweak_table.xtbl";
constexpr const char* DEFAULT_FRAMEWORK = "main";

tweak_var* add(tweak_var* record, const char* name, void* variable, int32_t kind)
{
    if (!record) {
        return nullptr;
    }
    record->name = name;
    record->value = variable;
    record->kind = kind;
    tweak_registry* r = tweak_registry_get();
    if (name && variable && tweak_find(name) < 0 && r->count < TWEAK_MAX) {
        r->vars[r->count++] = record;
    }
    return record;
}

// The table layer reads a text that is no number as 0; a bool tunable takes
// such a text as "set" (a value that is not a number is not equal to 0).
bool is_number_text(const char* text)
{
    if (*text == '-') {
        ++text;
    }
    return (*text >= '0' && *text <= '9') || *text == '.';
}

void store(const tweak_var& var, const xml_element* row)
{
    float value = 0.0f;
    xml_table_read_float(&value, row, "Value");
    switch (var.kind) {
        case TWEAK_BOOL: {
            const char* text = xml_table_get_text(row, "Value");
            *static_cast<bool*>(var.value) = value != 0.0f || (text && *text && !is_number_text(text));
            break;
        }
        case TWEAK_FLOAT:
            *static_cast<float*>(var.value) = value;
            break;
        case TWEAK_INT:
            // Truncation toward zero; values beyond the int range saturate
            // rather than being undefined.
            if (std::isnan(value)) {
                *static_cast<int32_t*>(var.value) = 0;
            } else if (value >= 2147483648.0f) {
                *static_cast<int32_t*>(var.value) = INT32_MAX;
            } else if (value <= -2147483648.0f) {
                *static_cast<int32_t*>(var.value) = INT32_MIN;
            } else {
                *static_cast<int32_t*>(var.value) = static_cast<int32_t>(value);
            }
            break;
        case TWEAK_VECTOR: {
            float* lanes = static_cast<float*>(var.value);
            for (int i = 0; i < 4; ++i) {
                lanes[i] = value;
            }
            break;
        }
        default:
            break;
    }
}

tweak_var g_busted_cost_var;
tweak_var g_death_cost_var;
[[maybe_unused]] const bool g_registered = (tweak_register_float(&g_busted_cost_var, "Busted_cost", &Busted_cost),
                                            tweak_register_float(&g_death_cost_var, "Death_cost", &Death_cost), true);

}  // namespace

tweak_registry* tweak_registry_get()
{
    // Made on first use: registrations come from static initialisers of
    // other files, in no fixed order.
    static tweak_registry registry{};
    return &registry;
}

tweak_var* tweak_register_bool(tweak_var* record, const char* name, bool* variable)
{
    return add(record, name, variable, TWEAK_BOOL);
}

tweak_var* tweak_register_float(tweak_var* record, const char* name, float* variable)
{
    return add(record, name, variable, TWEAK_FLOAT);
}

tweak_var* tweak_register_int(tweak_var* record, const char* name, int32_t* variable)
{
    return add(record, name, variable, TWEAK_INT);
}

tweak_var* tweak_register_vector(tweak_var* record, const char* name, float* variable)
{
    return add(record, name, variable, TWEAK_VECTOR);
}

int32_t tweak_find(const char* name)
{
    if (!name) {
        return -1;
    }
    const tweak_registry* r = tweak_registry_get();
    for (int32_t i = 0; i < r->count; ++i) {
        if (string_equal_nocase(r->vars[i]->name, name)) {
            return i;
        }
    }
    return -1;
}

void tweak_table_apply(const xml_element* table, const char* framework)
{
    if (!table) {
        return;
    }
    const tweak_registry* r = tweak_registry_get();
    for (const xml_element* row = xml_table_find_element(table, "Tweak_Table_Entry"); row;
         row = xml_table_find_next_element(table, row, "Tweak_Table_Entry")) {
        if (framework) {
            char row_framework[256] = {};
            std::strcpy(row_framework, DEFAULT_FRAMEWORK);
            xml_table_read_string(row_framework, sizeof(row_framework), row, "Framework");
            if (!string_equal_nocase(row_framework, framework)) {
                continue;
            }
        }
        char name[256] = {};
        if (!xml_table_get_string(name, sizeof(name), row, "Name")) {
            continue;
        }
        const int32_t index = tweak_find(name);
        if (index < 0) {
            continue;
        }
        store(*r->vars[index], row);
    }
}

void tweak_table_load()
{
    xml_element* table = xml_table_parse(TWEAK_TABLE, nullptr);
    tweak_table_apply(table, DEFAULT_FRAMEWORK);
    xml_table_release(table);
}

void tweak_tables_load_dlc(dlc_package* const* packages, uint32_t count)
{
    if (!packages) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const dlc_package* p = packages[i];
        if (!p || (p->flags & PACKAGE_FLAG_INSTALLED) == 0 || p->id < 1 || p->id > 254) {
            continue;
        }
        char path[PACKAGE_FILE_NAME_SIZE];
        if (!dlc_package_file_name(path, p, TWEAK_TABLE)) {
            continue;
        }
        xml_element* table = xml_table_parse(path, nullptr);
        tweak_table_apply(table, p->prefix);
        xml_table_release(table);
    }
}
