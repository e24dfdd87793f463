#include "game/interface/ui_documents.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_ui_document_requests;

}  // namespace

void ui_documents_declare(v_allocator* /*allocator*/, const char* /*set_name*/, uint32_t /*flags*/) {}

void ui_documents_update() {}

int32_t ui_document_request(const char* name, int32_t /*mode*/)
{
    if (name != nullptr) {
        g_ui_document_requests.emplace_back(name);
    }
    return -1;
}

bool ui_document_was_requested(const char* name)
{
    for (const std::string& requested : g_ui_document_requests) {
        if (name != nullptr && requested == name) {
            return true;
        }
    }
    return false;
}

void ui_document_requests_clear()
{
    g_ui_document_requests.clear();
}

void ui_document_element_set_visible(const char* /*document*/, const char* /*element*/, bool /*visible*/) {}
