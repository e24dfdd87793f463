// Loading an XML document from a file: the whole file is read into the
// parse allocator and parsed in place there.
#include <cstdio>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml.h"
#include "lib/jolib/parse/xml_state.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"

xml_element* xml_load_file(const char* path, v_allocator* allocator)
{
    // One load at a time: the file text and the tree go to the current
    // allocator, which the load switches for its own duration.
    xml_lock_guard guard;
    char message[XML_ERROR_SIZE];
    cfile_handle* const file = cfile_open(path, "rb");
    if (file == nullptr) {
        std::snprintf(
            message, sizeof(message),
            cfile_exists(path) ? "File \"%s\" exists, but appears to be locked." : "File \"%s\" does not exist.", path);
        xml_set_error_text(message);
        content_refuse(path, "%s", message);
        return nullptr;
    }
    v_allocator* const previous = xml_get_allocator();
    if (allocator != nullptr) {
        xml_set_allocator(allocator);
    }
    v_allocator* const current = xml_get_allocator();
    xml_element* root = nullptr;
    const uint64_t length = cfile_length(file);
    if (length == 0) {
        std::snprintf(message, sizeof(message), "File %s is 0 bytes!", path);
        xml_set_error_text(message);
        content_refuse(path, "%s", message);
    } else {
        char* const text =
            current != nullptr ? static_cast<char*>(current->alloc(length + 1, 4, __FILE__, __LINE__)) : nullptr;
        if (text == nullptr) {
            std::snprintf(message, sizeof(message), "Mempool \"%s\" not large enough!",
                          current != nullptr ? current->name : "(none)");
            xml_set_error_text(message);
            console_print("%s : %s", path, xml_error_text());
            content_refuse(path, "%s", message);
        } else if (cfile_read(text, length, file) != length) {
            xml_set_error_text("Failed to read entire file!");
            console_print("%s : %s", path, xml_error_text());
            content_refuse(path, "%s", xml_error_text());
        } else {
            text[length] = '\0';
            root = xml_parse_buffer(text, length, current, path);
        }
    }
    cfile_close(file);
    if (allocator != nullptr) {
        xml_set_allocator(previous);
    }
    return root;
}
