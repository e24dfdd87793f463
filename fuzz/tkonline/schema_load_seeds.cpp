// Writes the seed corpus of the schema loader's fuzz target: schema texts
// that load, each exercising a group of keywords.
#include <cstdio>
#include <cstring>
#include <optional>

#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = seed_corpus_folder(argc, argv);
    if (!corpus) {
        return 1;
    }
    const text_seed seeds[] = {
        {"handshake.json",
         R"({"type": "object", "required": ["sid", "turi", "topic"], "additionalProperties": false,
             "properties": {"sid": {"type": "string", "minLength": 1},
                            "turi": {"type": "string", "pattern": "(/[^/]+)+$"},
                            "whitelist": {"type": "array", "items": {"type": "string"}, "uniqueItems": true},
                            "usc": {"type": "object", "properties": {"ast": {"type": "integer"}}}}})"},
        {"numbers.json",
         R"({"type": "number", "minimum": 1.5, "maximum": 9, "exclusiveMaximum": true, "multipleOf": 0.5})"},
        {"combinators.json",
         R"({"allOf": [{"minimum": 1}], "anyOf": [{"type": "integer"}, {"type": "string"}],
             "oneOf": [{"maximum": 5}, {"minimum": 10}], "not": {"const": 3},
             "if": {"type": "string"}, "then": {"format": "date"}, "else": {"enum": [1, 2, 12]}})"},
        {"references.json",
         R"({"$ref": "#/definitions/node",
             "definitions": {"node": {"properties": {"next": {"$ref": "#/definitions/node"}},
                                      "propertyNames": {"maxLength": 4},
                                      "dependencies": {"a": ["b"]}}}})"},
        {"arrays.json",
         R"({"items": [{"type": "string", "contentEncoding": "base64"}], "additionalItems": false,
             "contains": {"type": "string"}, "minItems": 1, "maxItems": 3})"},
        {"cycle.json", R"({"$ref": "#/d/a", "d": {"a": {"$ref": "#/d/b"}, "b": {"$ref": "#/d/a"}}})"},
    };
    return write_text_seeds(*corpus, seeds) ? 0 : 1;
}
