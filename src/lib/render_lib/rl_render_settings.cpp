#include "lib/render_lib/rl_render_settings.h"

#include <cstring>

namespace {

constexpr float k_unnamed_defaults[RL_RENDER_SETTINGS_UNNAMED] = {0.02f, 1.0f, 16.0f, 6.0f};

void build_names(rl_render_settings* settings)
{
    settings->names.clear();
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        // The program's own constant name: the table keeps the pointer.
        settings->names.add_with_data(row.name, &(settings->*row.field));
    }
    settings->names_built = true;
}

float* find(rl_render_settings* settings, const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    if (!settings->names_built) {
        build_names(settings);
    }
    float* const* const found = settings->names.find_data(name);
    return found != nullptr ? *found : nullptr;
}

void copy_values(rl_render_settings* to, const rl_render_settings& from)
{
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        to->*row.field = from.*row.field;
    }
    std::memcpy(to->unnamed, from.unnamed, sizeof to->unnamed);
}

}  // namespace

#define RL_RENDER_SETTING_ROW(name, full, member, in_member) \
    {#name, &rl_render_settings::name, full, member, in_member},
const rl_render_setting_row rl_render_setting_rows[RL_RENDER_SETTINGS_NAMED] = {
    RL_RENDER_SETTINGS(RL_RENDER_SETTING_ROW)};
#undef RL_RENDER_SETTING_ROW

rl_render_settings::rl_render_settings()
{
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        this->*row.field = row.full_default;
    }
    std::memcpy(unnamed, k_unnamed_defaults, sizeof unnamed);
}

rl_render_settings::rl_render_settings(const rl_render_settings& other)
{
    copy_values(this, other);
}

rl_render_settings& rl_render_settings::operator=(const rl_render_settings& other)
{
    if (this != &other) {
        copy_values(this, other);
    }
    return *this;
}

void rl_render_settings_init_member(rl_render_settings* settings)
{
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        settings->*row.field = row.in_member_form ? row.member_default : 0.0f;
    }
    std::memset(settings->unnamed, 0, sizeof settings->unnamed);
}

bool rl_render_settings_get_float(rl_render_settings* settings, const char* name, float* out)
{
    const float* const value = find(settings, name);
    if (value == nullptr) {
        return false;
    }
    std::memcpy(out, value, sizeof(float));
    return true;
}

void rl_render_settings_set_float(rl_render_settings* settings, const char* name, float value)
{
    if (float* const at = find(settings, name)) {
        *at = value;
    }
}
