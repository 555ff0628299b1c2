/*
 * Turns the station's code page 437 text into the encoding chosen for the upload. Control bytes
 * are replaced first, for every encoding. UTF-8 then converts the whole text at once, while the
 * other two go byte by byte through Unicode: ASCII is copied, Windows-1252 is tried if chosen, and
 * what is left takes a plain spelling. That spelling may be several characters, so the result can
 * be longer than the input.
 */
#include "tools/text_encoding.h"

#include <array>

#include "platform/cp437.h"

namespace pk7::tools {

namespace {

// Windows-1252's bytes 0x80-0x9F; 0 where the byte is unassigned.
constexpr std::array<char32_t, 32> CP1252_HIGH_CONTROLS = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Folding {
    char32_t codePoint;
    std::string_view plain;
};

// The plain spelling of every character above ASCII that code page 437 holds and that is a
// letter or has an obvious ASCII form; the rest becomes "?".
constexpr Folding FOLDINGS[] = {
    {U'Ç', "C"},      {U'ü', "u"},  {U'é', "e"},   {U'â', "a"},   {U'ä', "a"},  {U'à', "a"},
    {U'å', "a"},      {U'ç', "c"},  {U'ê', "e"},   {U'ë', "e"},   {U'è', "e"},  {U'ï', "i"},
    {U'î', "i"},      {U'ì', "i"},  {U'Ä', "A"},   {U'Å', "A"},   {U'É', "E"},  {U'æ', "ae"},
    {U'Æ', "AE"},     {U'ô', "o"},  {U'ö', "o"},   {U'ò', "o"},   {U'û', "u"},  {U'ù', "u"},
    {U'ÿ', "y"},      {U'Ö', "O"},  {U'Ü', "U"},   {U'¢', "c"},   {U'£', "L"},  {U'¥', "Y"},
    {U'₧', "Pts"},    {U'ƒ', "f"},  {U'á', "a"},   {U'í', "i"},   {U'ó', "o"},  {U'ú', "u"},
    {U'ñ', "n"},      {U'Ñ', "N"},  {U'ª', "a"},   {U'º', "o"},   {U'¿', "?"},  {U'¡', "!"},
    {U'«', "<<"},     {U'»', ">>"}, {U'½', "1/2"}, {U'¼', "1/4"}, {U'α', "a"},  {U'ß', "ss"},
    {U'Γ', "G"},      {U'π', "p"},  {U'Σ', "S"},   {U'σ', "s"},   {U'µ', "u"},  {U'τ', "t"},
    {U'Φ', "F"},      {U'Θ', "Th"}, {U'Ω', "O"},   {U'δ', "d"},   {U'φ', "f"},  {U'ε', "e"},
    {U'±', "+-"},     {U'÷', "/"},  {U'°', "o"},   {U'·', "."},   {U'²', "2"},  {U'ⁿ', "n"},
    {U'\u00A0', " "}, {U'¬', "-"},  {U'⌐', "-"},   {U'≥', ">="},  {U'≤', "<="}, {U'≈', "~"},
    {U'≡', "="},      {U'∙', "."},  {U'√', "v"},   {U'∞', "oo"},
};

// "?" covers whatever has no entry, such as box-drawing characters. The returned view points at a
// string literal, so it stays valid.
std::string_view folded(char32_t codePoint) {
    for (const Folding& folding : FOLDINGS)
        if (folding.codePoint == codePoint) return folding.plain;
    return "?";
}

// From 0xA0 to 0xFF the byte equals the code point. Others are searched in the table: U+0192 sits
// at index 3 and gives 0x83. The table's 0 entries cannot match, as code point 0 has already
// returned. -1 means no such byte.
int cp1252Byte(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < CP1252_HIGH_CONTROLS.size(); ++i)
        if (CP1252_HIGH_CONTROLS[i] == codePoint) return static_cast<int>(0x80 + i);
    return -1;
}

}  // namespace

// The match is exact, so "CP1252" or "utf8" gives nullopt.
std::optional<TextEncoding> textEncodingNamed(std::string_view name) {
    if (name == "cp1252") return TextEncoding::Cp1252;
    if (name == "utf-8") return TextEncoding::Utf8;
    if (name == "ascii") return TextEncoding::Ascii;
    return std::nullopt;
}

std::string fromCp437(std::string_view cp437, TextEncoding encoding) {
    std::string printable(cp437);
    for (char& c : printable) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        // Carriage returns and line feeds are replaced too, so a value cannot break its line in
        // two.
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    if (encoding == TextEncoding::Utf8) return cp437ToUtf8(printable);
    std::string out;
    for (unsigned char byte : printable) {
        const char32_t codePoint = CP437_TO_UNICODE[byte];
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
            continue;
        }
        // ASCII skips the lookup: "é" folds to "e" there but becomes byte 0xE9 in Windows-1252,
        // while "Ω" folds to "O" in both.
        const int mapped = encoding == TextEncoding::Cp1252 ? cp1252Byte(codePoint) : -1;
        if (mapped >= 0)
            out += static_cast<char>(mapped);
        else
            out += folded(codePoint);
    }
    return out;
}

}  // namespace pk7::tools
