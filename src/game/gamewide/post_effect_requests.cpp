#include "game/gamewide/post_effect_requests.h"

namespace {

post_effect_requests g_post_effect_requests{};

template <class group>
void take_if_higher(group& stored, const group& request)
{
    if (request.priority > stored.priority) {
        stored = request;
    }
}

}  // namespace

void post_effect_request_color(const post_effect_color_request& request)
{
    take_if_higher(g_post_effect_requests.color, request);
}

void post_effect_request_b(const post_effect_value_request& request)
{
    take_if_higher(g_post_effect_requests.b, request);
}

void post_effect_request_c(const post_effect_c_request& request)
{
    take_if_higher(g_post_effect_requests.c, request);
}

void post_effect_request_a(const post_effect_value_request& request)
{
    take_if_higher(g_post_effect_requests.a, request);
}

void post_effect_requests_reset()
{
    g_post_effect_requests = post_effect_requests{};
}

const post_effect_requests& post_effect_requests_get()
{
    return g_post_effect_requests;
}
