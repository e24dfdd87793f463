#include "lib/render_lib/rl_visibility_test_proxy.h"

rl_visibility_test_proxy* rl_visibility_test_proxy_create()
{
    return rl_factory_create<rl_visibility_test_proxy>(rl_visibility_test_proxy::registration());
}
