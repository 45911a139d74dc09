// The command-line string handed to WinMain, made from argv.
//
// Pieces are joined by single blanks:
// - an element of two or more characters starting with SWITCH_CHAR ("-p",
//   "-t1.5", "-44100") is a switch, passed unchanged; a lone "--" ends the
//   switches and is not passed (everything after it is a file name);
// - every other element is a file name, passed in double quotes with each
//   quote inside written \"; a name starting with "-" is passed as "./"
//   plus the name (the same file, never taken for a switch);
// - between two file names in a row a lone "-" is put, which ends the first
//   argument and is a switch that does nothing, so a play list stays a list;
// - a file name ending in a backslash cannot be quoted under these rules: it
//   is left out and reported in `rejected`.
#pragma once

#include <string>
#include <vector>

#include "platform/user.h"  // SWITCH_CHAR

namespace plat {

struct CommandLine {
    std::string text;
    std::vector<std::string> rejected;  // names left out
};

// argv[0] is the program's name and is not part of the string.
CommandLine BuildCommandLine(int argc, const char *const *argv);

}  // namespace plat
