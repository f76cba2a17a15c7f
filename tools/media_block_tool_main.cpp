// qvl-mediablock: appends a MediaBlock to a stripped launcher.
//   qvl-mediablock <launcher> <output> [options]
// Options (values are UTF-16 on the command line; configuration text is written as
// 8-bit text with units up to 0xFF byte for byte):
//   --config ID=TEXT         configuration string (repeatable, file order kept)
//   --message ID=TEXT        default message
//   --language CODE          starts a language block; --lmessage ID=TEXT adds to it
//   --include NAME=FILE      included file (adds CFG_INCLUDED_FILE_COUNT and _NAMES
//                            unless --no-file-config)
//   --data FILE              the installer's own data after the included files
// Faults: --magic HEX, --verify N, --crc HEX, --covered N, --config-count N,
//   --message-count N, --language-count N, --cut OFFSET, --flip OFFSET (offsets from
//   the block start).
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include "media_block_writer.h"

namespace {

// Narrows each UTF-16 unit to one byte; a unit above 0xFF clears ok but is still stored truncated,
// and wmain then rejects the whole argument with exit code 1.
std::string latin1(const std::wstring& text, bool& ok) {
    std::string out;
    for (wchar_t c : text) {
        if (c > 0xFF)
            ok = false;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Splits "ID=TEXT" at the first '=', so "5=a=b" gives id 5 and "a=b"; no '=' or an empty ID
// returns false, and a non-numeric ID makes std::stol throw, which wmain turns into the usage
// message.
bool splitIdValue(const std::wstring& argument, int32_t& id, std::wstring& value) {
    size_t equals = argument.find(L'=');
    if (equals == std::wstring::npos || equals == 0)
        return false;
    id = static_cast<int32_t>(std::stol(argument.substr(0, equals)));
    value = argument.substr(equals + 1);
    return true;
}

// Reads the file as raw bytes; false only when it cannot be opened.
bool readWholeFile(const std::wstring& path, std::string& content) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Exit code 2 marks a command-line error, apart from 1 for unreadable input or a failed write.
int usage() {
    fwprintf(stderr, L"usage: qvl-mediablock <launcher> <output> [--config ID=TEXT] [--message ID=TEXT]\n"
                     L"  [--language CODE [--lmessage ID=TEXT]...] [--include NAME=FILE] [--data FILE]\n"
                     L"  [--no-file-config] [--magic HEX] [--verify N] [--crc HEX] [--covered N]\n"
                     L"  [--config-count N] [--message-count N] [--language-count N] [--cut OFFSET] [--flip OFFSET]\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return usage();
    MediaBlockSpec spec;
    try {
        // Options start after the launcher and output paths; each one except "--no-file-config"
        // consumes the next argument as its value, and a missing value ends with usage.
        for (int i = 3; i < argc; ++i) {
            std::wstring option = argv[i];
            if (option == L"--no-file-config") {
                spec.describeIncludedFiles = false;
                continue;
            }
            if (i + 1 >= argc)
                return usage();
            std::wstring value = argv[++i];
            int32_t id = 0;
            std::wstring text;
            bool ok = true;
            // An option whose value does not parse, such as "--config 7" without '=' or
            // "--lmessage" before any "--language", falls through to the last branch and ends with
            // usage.
            if (option == L"--config" && splitIdValue(value, id, text)) {
                addConfig(spec, id, latin1(text, ok));
            } else if (option == L"--message" && splitIdValue(value, id, text)) {
                // Message text keeps each UTF-16 unit as it is, with no 8-bit limit.
                addMessage(spec, id, std::u16string(text.begin(), text.end()));
            } else if (option == L"--language") {
                // A language block collects the "--lmessage" options that follow it, up to the
                // next "--language".
                spec.languages.push_back({latin1(value, ok), {}, std::nullopt});
            } else if (option == L"--lmessage" && !spec.languages.empty() && splitIdValue(value, id, text)) {
                spec.languages.back().entries.push_back({id, std::u16string(text.begin(), text.end()), std::nullopt});
            } else if (option == L"--include") {
                // Split at the first '=', so the name cannot hold '=' but the file path can.
                size_t equals = value.find(L'=');
                if (equals == std::wstring::npos)
                    return usage();
                MediaIncludedFile file;
                file.name = latin1(value.substr(0, equals), ok);
                if (!readWholeFile(value.substr(equals + 1), file.content)) {
                    fwprintf(stderr, L"cannot read %ls\n", value.substr(equals + 1).c_str());
                    return 1;
                }
                spec.includedFiles.push_back(std::move(file));
            } else if (option == L"--data") {
                if (!readWholeFile(value, spec.installerData)) {
                    fwprintf(stderr, L"cannot read %ls\n", value.c_str());
                    return 1;
                }
            } else if (option == L"--magic") {
                // Hexadecimal values may carry a "0x" prefix, as std::stoul allows; invalid or
                // out-of-range numbers throw and end with usage.
                spec.magic = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
            } else if (option == L"--verify") {
                spec.verifyFlag = static_cast<int32_t>(std::stol(value));
            } else if (option == L"--crc") {
                spec.crc = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
            } else if (option == L"--covered") {
                spec.coveredLength = std::stoll(value);
            } else if (option == L"--config-count") {
                spec.rawConfigCount = static_cast<int32_t>(std::stol(value));
            } else if (option == L"--message-count") {
                spec.rawMessageCount = static_cast<int32_t>(std::stol(value));
            } else if (option == L"--language-count") {
                spec.rawLanguageCount = static_cast<int32_t>(std::stol(value));
            } else if (option == L"--cut") {
                // Each "--flip" adds one offset, while "--cut" keeps only the last value given.
                spec.cutAt = std::stoull(value);
            } else if (option == L"--flip") {
                spec.flipAt.push_back(std::stoull(value));
            } else {
                return usage();
            }
            // Checked after every option, though only the options that narrow text can clear ok.
            if (!ok) {
                fwprintf(stderr, L"8-bit text expected: %ls\n", value.c_str());
                return 1;
            }
        }
    } catch (const std::exception&) {
        return usage();
    }
    std::string error;
    // Reading the launcher, checking that it is a stripped image and writing the output all report
    // through error.
    if (!writeLauncherWithBlock(argv[1], argv[2], spec, error)) {
        fwprintf(stderr, L"qvl-mediablock: %hs\n", error.c_str());
        return 1;
    }
    return 0;
}
