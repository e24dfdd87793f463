// Writes the seed corpus of the XML fuzz target: tables in the shape the game
// authors them, and documents that reach each of the reader's paths.
#include <string>

#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::string table = "<?xml version=\"1.0\"?>\n<root>\n<Table>\n";
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        table += "  <Entry>\n    <Name>entry_" + n + "</Name>\n    <Count>" + n + "</Count>\n";
        table += "    <Speed>-" + n + ".25e1</Speed>\n    <Mask>0x" + n + "F</Mask>\n";
        table += "    <Color><R>255</R><B>" + n + "</B></Color>\n    <Pos><X>1.5</X><Z>-.5</Z></Pos>\n";
        table += "    <Model><Filename>meshes\\entry_" + n + ".x</Filename></Model>\n";
        table += "    <Flags><Flag>Vehicle</Flag><Flag>b</Flag></Flags>\n";
        table += "    <Values><Element>1</Element><Element>\"named\"</Element></Values>\n";
        table += "    <!-- entry " + n + " --> <Note>a &amp; b &#65; \xC3\xA9</Note>\n  </Entry>\n";
    }
    table += "</Table>\n</root>\n";
    bool ok = write_seed(*folder, "table.xtbl", table);
    ok &= write_seed(*folder, "typed.xml",
                     "<r><flt>2.5</flt><int>010</int><str>text</str><vec>1 2\t3\n4</vec><a x=\"1\"/></r>");
    ok &= write_seed(*folder, "nested.xml", "<a><b><c><d>x<e/>y</d></c></b></a>");
    ok &= write_seed(*folder, "errors.xml", "<A><B>&#256;</b></A><!-- open");
    ok &= write_seed(*folder, "preload.tbl", "// preload\n\"a.rig\"\n\"b.rig\" /* two */\n#End\n");
    ok &= write_seed(*folder, "empty.xml", "");
    return ok ? 0 : 1;
}
