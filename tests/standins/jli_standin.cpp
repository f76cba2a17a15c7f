// jli.dll stand-in: the argument-file functions the launchers call. "@file" options
// expand to the file's words; every call and every free is recorded.
#include <jni.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "standin_record.h"

// The list layout of the Java launcher library.
struct JliList {
    // Points to capacity slots, of which the first size hold separately malloc'd NUL-terminated
    // words; newList gives an empty list one slot, so elements is allocated even when size is 0.
    char** elements;
    size_t size;
    size_t capacity;
};

namespace {
// Guards allocations; DllMain initializes it at process attach, before any export here can be
// called.
CRITICAL_SECTION lock;
// Created in DllMain and never deleted; maps every pointer handed out to its kind ("list",
// "elements" or "element"), which JLI_MemFree records and uses to detect unknown or repeated
// frees.
std::map<void*, std::string>* allocations;   // what each pointer we handed out is

// Stores the pointer under the lock and returns it unchanged, so allocations can be wrapped
// inline; a reused address simply overwrites its old entry.
void* remember(void* pointer, const std::string& kind) {
    EnterCriticalSection(&lock);
    (*allocations)[pointer] = kind;
    LeaveCriticalSection(&lock);
    return pointer;
}

// Copies the text with its terminating NUL into malloc'd memory tracked under kind.
char* copyText(const std::string& text, const std::string& kind) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return static_cast<char*>(remember(copy, kind));
}

// Words of an argument file: blanks separate, quotes group, a line starting with
// "#" is a comment.
std::vector<std::string> argumentFileWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, atLineStart = true;
    // Holds the opening quote character inside a quoted run and 0 outside one; only the same
    // character closes it, and the quote marks themselves are dropped.
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Inside quotes every character, blanks and newlines included, joins the word, so 'a b'
        // yields the single word a b.
        if (quote) {
            if (c == quote) quote = 0;
            else word += c;
            continue;
        }
        // Skips to the newline; the loop's ++i then steps over it, and atLineStart stays true for
        // the next line.
        if (atLineStart && c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        // Blanks leave atLineStart unchanged, so an indented "#" line is still a comment, while in
        // "a #b" the "#" is ordinary text because "a" cleared the flag.
        if (c == '\n' || c == '\r') atLineStart = true;
        else if (c != ' ' && c != '\t') atLineStart = false;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Flushes a word that runs to the end of the text, including one still inside an open quote.
    if (inWord) words.push_back(word);
    return words;
}

// Builds three kinds of tracked allocation (the list, its element array and one copy per word), so
// each can be freed and recorded through JLI_MemFree.
JliList* newList(const std::vector<std::string>& words) {
    auto* list = static_cast<JliList*>(remember(std::malloc(sizeof(JliList)), "list"));
    list->size = words.size();
    list->capacity = words.size() ? words.size() : 1;
    list->elements = static_cast<char**>(remember(std::malloc(list->capacity * sizeof(char*)), "elements"));
    for (size_t i = 0; i < words.size(); ++i) list->elements[i] = copyText(words[i], "element");
    return list;
}
}  // namespace

extern "C" JNIEXPORT void JNICALL JLI_InitArgProcessing(jboolean hasJavaArgs, jboolean disableArgFile) {
    writeStandinRecord("jli_init", {hasJavaArgs ? "true" : "false", disableArgFile ? "true" : "false"});
}

extern "C" JNIEXPORT JliList* JNICALL JLI_PreprocessArg(const char* arg, jboolean expandSourceOpt) {
    std::string option = arg ? arg : "<null>";
    writeStandinRecord("jli_preprocess", {option, expandSourceOpt ? "true" : "false"});
    if (!arg || arg[0] != '@') return nullptr;
    // For "@@opt" the result is a one-word list holding "@opt", and no file is read.
    if (arg[1] == '@') return newList({option.substr(1)});   // "@@x" stands for "@x"
    HANDLE file = CreateFileA(arg + 1, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The Java launcher gives up on an argument file it cannot read.
        writeStandinRecord("jli_missing_file", {option.substr(1)});
        std::string message = "Error: could not open `" + option.substr(1) + "'\r\n";
        DWORD n = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()), &n, nullptr);
        // Ends the calling process with exit code 1, so this path never returns a list.
        ExitProcess(1);
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(file);
    std::vector<std::string> words = argumentFileWords(text);
    StandinFields fields{option};
    fields.insert(fields.end(), words.begin(), words.end());
    writeStandinRecord("jli_expanded", fields);
    return newList(words);
}

// Frees only pointers found in allocations and removes each before freeing, so a second free of
// the same pointer is reported rather than performed; null is only recorded.
extern "C" JNIEXPORT void JNICALL JLI_MemFree(void* pointer) {
    if (!pointer) {
        writeStandinRecord("jli_free", {"null"});
        return;
    }
    EnterCriticalSection(&lock);
    auto it = allocations->find(pointer);
    // An empty kind means the pointer is not tracked; every tracked kind is non-empty, so the test
    // cannot confuse the two.
    std::string kind = it == allocations->end() ? "" : it->second;
    if (it != allocations->end()) allocations->erase(it);
    LeaveCriticalSection(&lock);
    if (kind.empty()) {
        // Not ours, or freed twice: freeing it would corrupt the heap.
        writeStandinRecord("violation", {"unknown free", "JLI_MemFree of a pointer jli.dll did not hand out"});
        return;
    }
    writeStandinRecord("jli_free", {kind});
    std::free(pointer);
}

// The lock and map are set up before anything is recorded; the record file is named by the
// "record" key of "<dll path>.cfg".
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&lock);
        allocations = new std::map<void*, std::string>();
        StandinConfig config = readStandinConfig(standinModulePath(instance) + L".cfg");
        openStandinRecord(standinWiden(standinConfigValue(config, "record")));
        writeStandinRecord("loaded", {"jli.dll", standinNarrow(standinModulePath(instance))});
    }
    return TRUE;
}
