// The encodings the upload file's station block can be written in. The station keeps its texts
// in code page 437; readers of the network's files expect Windows-1252 or UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pk7::tools {

enum class TextEncoding { Cp1252, Utf8, Ascii };

// "cp1252", "utf-8" or "ascii"; nullopt for any other name.
std::optional<TextEncoding> textEncodingNamed(std::string_view name);

// Code page 437 text in `encoding`. A character the encoding cannot hold becomes its nearest
// plain letter ("Ω" "O", "ß" "ss" in ASCII), else "?"; no control byte is ever written, so the
// graphic characters of bytes 0x01-0x1F and 0x7F become "?" too.
std::string fromCp437(std::string_view cp437, TextEncoding encoding);

}  // namespace pk7::tools
