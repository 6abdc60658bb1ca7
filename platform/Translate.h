#pragma once
// The program's own texts in the user's language. A text is written in
// English where it is used, wrapped in Tr with a context (the file or class
// that shows it); lupdate collects the wrapped texts into translations/*.ts
// (it reads Tr as Qt's translate), and the build embeds their compiled
// form. Where no translation exists, or the user's language is English,
// Tr gives the text itself.
//
// The toolkit's own texts (the buttons of message boxes, the command line
// reader's) follow the same language: the platform loads the toolkit's
// translations beside the program's wherever it makes the toolkit's
// application object.

#include <string>
#include <vector>

// The translation of `text` in `context` for the user's language
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), or `text` when there is none.
std::string Tr(const char* context, const char* text);

// Marks a text that is translated later, where it is kept in a table or a
// constant: it is the text itself. Pass it to Tr with the same context
// where it is shown.
#define TR_NOOP(context, text) text

// Puts args in the places %1, %2, ... of pattern, in one pass: a %N whose
// argument is missing, and a % followed by anything but 1 to 9, stay as
// they are. A translation may order the places differently.
std::string TrArgs(const std::string& pattern, const std::vector<std::string>& args);
