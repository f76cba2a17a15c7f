// The classes and members the stand-in JVM knows: the installer runtime's Java side
// as the launchers and natives see it, plus the few java.lang classes they touch.
#pragma once
#include <map>
#include <string>
#include <vector>

enum class MemberKind { StaticMethod, Method, Constructor, StaticField, Field, Native };

struct CatalogueMember {
    std::string className;
    std::string name;
    std::string signature;
    MemberKind kind;
    bool removed = false;           // a scenario took it away: lookups fail
    void* boundFunction = nullptr;  // natives: the pointer RegisterNatives gave
};

struct CatalogueClass {
    std::string name;               // JNI form, "java/lang/String"
    std::string superName;          // empty for java/lang/Object
    bool removed = false;
    std::vector<CatalogueMember*> members;   // never freed: their addresses are IDs
};

using Catalogue = std::map<std::string, CatalogueClass>;

// The built-in classes. Each call builds a fresh catalogue.
Catalogue buildCatalogue();
const char* memberKindName(MemberKind kind);
// Members of a class with that name and kind (any signature).
std::vector<CatalogueMember*> findMembers(const CatalogueClass& cls, const std::string& name, bool isStatic,
                                          bool wantField);
// True when "cls" is "base" or derives from it.
bool classDerivesFrom(const Catalogue& catalogue, const std::string& cls, const std::string& base);
