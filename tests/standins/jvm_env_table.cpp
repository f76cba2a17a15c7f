// The JNIEnv function table of the stand-in JVM. Every slot it does not implement
// ends the process through a trap that names the slot.
#include <cstring>
#include <utility>

#include "jvm_env_parts.h"

namespace {

constexpr size_t kSlotCount = sizeof(JNINativeInterface_) / sizeof(void*);

// A trap takes no declared parameters and never returns, so any caller's frame is
// left as it is when the process ends.
template <int Slot>
void JNICALL trapSlot() {
    endProcessAfterTrap(Slot);
}

template <size_t... Slots>
void fillTraps(void** table, std::index_sequence<Slots...>) {
    ((table[Slots] = reinterpret_cast<void*>(&trapSlot<static_cast<int>(Slots)>)), ...);
}

JNINativeInterface_ buildTable() {
    void* slots[kSlotCount];
    fillTraps(slots, std::make_index_sequence<kSlotCount>());
    JNINativeInterface_ t;
    std::memcpy(&t, slots, sizeof t);
    fillCallFunctions(t);
    fillDataFunctions(t);
    return t;
}

}  // namespace

const JNINativeInterface_* standinFunctionTable() {
    static const JNINativeInterface_ table = buildTable();
    return &table;
}
