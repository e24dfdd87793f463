// Physics sample data from a readable description: the content tool's
// "physdata" command and the tests share this reader.
//
// A description is whitespace-separated words; '#' starts a comment that
// runs to the end of its line. Numbers are decimal (floats may have a point
// and an exponent); integers may also be 0x hexadecimal. It holds files:
//
//   file <name> <kind> <body>
//
// <name> is a relative path without ".." parts. Kinds and bodies:
//   mopp <version> <build type> <code bytes>      placeholder code 0,1,2,...
//   blob <ax ay az> <bx by bz> <data bytes>       placeholder data
//   static_mesh v <n> <x y z>... t <n> <a b c>... code <code bytes>
//   collision_file <version> <value> <entry count> <entry>...
//       entry   = inertia <9 floats, row by row> com <x y z> pieces <n>
//                 <piece>... shape <shape>
//       piece   = <surface id> v <n> <x y z>... t <n> <a b c>...
//                 k <n> <a b c d>...
//   parking <shape>                               a tree over transforms
//   constraints templates <n> <template>... instances <n> <instance>...
//               lists <n> <list>...
//       template = hinge | limited <min> <max> <friction> | ragdoll
//                  <twist min> <twist max> <cone max> <plane min>
//                  <plane max> <friction>; then [break <threshold>]
//                  [malleable <strength>] frames <qx qy qz qw px py pz>
//                  <qx qy qz qw px py pz>
//       instance = <object a> <object b> <template index>
//       list     = none | <n> <instance index>...
// Shapes:
//   sphere <r> | box <hx hy hz> <convex radius> | capsule <a xyz> <b xyz> <r>
//   | cylinder <a xyz> <b xyz> <r> <convex radius>
//   | convex <convex radius> <n> <x y z>...
//   | list <n> <shape>... | filter <word> <shape> (the word of a list child)
//   | translate <x y z> <shape> | transform <x y z> <qx qy qz qw> <user data>
//   <shape> | mesh <subpart bits> <radius> <subparts> (v <n> <x y z>... t <n>
//   <a b c attribute>...)... | tree <code bytes> <shape>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct physdata_text_file {
    std::string name;
    std::vector<uint8_t> bytes;
};

/// Builds every file the description names. False with a message naming the
/// word where reading stopped, and no files, on any error.
bool physdata_from_text(const std::string& text, std::vector<physdata_text_file>& files, std::string& error);
