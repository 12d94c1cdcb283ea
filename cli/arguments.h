// Command-line helpers shared by the programs that take options.
#pragma once

#include <string>

// One argument, "--name=value" taken apart; a bare "--name" or word has no
// value of its own.
struct Argument {
  std::string name;
  std::string value;
  bool hasValue = false;
};
Argument splitArgument(const std::string &text);

// A whole number from 1 to max, the whole text and nothing else.
bool parseWhole(const std::string &text, long max, long &value);

// WIDTHxHEIGHT, both whole numbers from 1 to INT_MAX.
bool parseSize(const std::string &text, int &width, int &height);

// What a file name ends in from the last dot of its last part, the dot
// included and lower-cased (".PNG" -> ".png"); empty where that part has no
// dot. A name that is a dot and letters alone (".hidden") is all extension.
std::string extensionOf(const std::string &path);

// A value as an error line may show it: control characters escaped and a
// long value cut short, so one bad argument stays one readable line.
std::string printable(const std::string &value);
