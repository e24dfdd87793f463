#include "lib/render_lib/rl_collection_buffer.h"

namespace {

thread_local rl_collection_buffer* t_buffer = nullptr;

}  // namespace

rl_collection_buffer::rl_collection_buffer(rl_batched_pass* owner) : pass(owner), previous(t_buffer)
{
    t_buffer = this;
}

rl_collection_buffer::~rl_collection_buffer()
{
    flush();
    t_buffer = previous;
}

rl_batch_instance* rl_collection_buffer::add_instance(const rl_batch_record& record)
{
    if (instance_count == RL_COLLECTION_INSTANCES) {
        flush();
    }
    records[instance_count] = record;
    return &instances[instance_count++];
}

void rl_collection_buffer::flush()
{
    if (instance_count > 0) {
        rl_batched_pass_add_instances(pass, records, instances, instance_count);
    }
    instance_count = 0;
}

rl_collection_buffer* rl_collection_buffer_current()
{
    return t_buffer;
}
