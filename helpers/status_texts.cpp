/*
 * Turns a status number into a short name and a meaning for people to read. A caller that knows
 * the library goes straight to that library's table, while one that knows only an export's name
 * has the library picked by the name's prefix. For a few PWM exports one status value has a
 * different meaning, so their own table is asked before the common one. Whatever matches nothing
 * ends as UNKNOWN, so callers get a filled text in every case. The tables are constant and the
 * functions keep no state, so no call depends on an earlier one.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"

namespace {

struct StatusEntry {
    int32_t status;
    // cppcheck-suppress unusedStructMember ; read through find_if
    kov_status_text text;
};

constexpr kov_status_text UNKNOWN{"UNKNOWN", "not a status of this library"};

constexpr StatusEntry VARNEL_STATUSES[] = {
    {KOV_VARNEL_OK, {"OK", "the operation was carried out"}},
    {KOV_VARNEL_ERR_MODULE_ID,
     {"ERR_MODULE_ID", "no PWM module in the slot (empty, or another kind of module)"}},
    {KOV_VARNEL_ERR_SLOT, {"ERR_SLOT", "slot number out of range"}},
    {KOV_VARNEL_ERR_CHANNEL, {"ERR_CHANNEL", "channel number out of range"}},
    {KOV_VARNEL_ERR_CHANNEL_SELECT,
     {"ERR_CHANNEL_SELECT", "the module did not confirm the channel selection"}},
    {KOV_VARNEL_ERR_HIGH_COUNT,
     {"ERR_HIGH_COUNT", "high time above 8,388,608 us, or no period (frequency 0)"}},
    {KOV_VARNEL_ERR_LOW_COUNT,
     {"ERR_LOW_COUNT", "low time above 8,388,608 us, or duty above 100 %"}},
};

constexpr StatusEntry OSTRIN_STATUSES[] = {
    {KOV_OSTRIN_OK, {"OK", "the operation was carried out"}},
    {KOV_OSTRIN_ERR_MODULE_ID,
     {"ERR_MODULE_ID", "no encoder module in the slot (empty, or another kind of module)"}},
    {KOV_OSTRIN_ERR_SLOT, {"ERR_SLOT", "slot number out of range or above the slot limit"}},
    {KOV_OSTRIN_ERR_CHANNEL, {"ERR_CHANNEL", "axis number out of range"}},
    {KOV_OSTRIN_ERR_VALUE, {"ERR_VALUE", "mode or XOR value out of range"}},
};

// The PWM exports whose -1 is an answer of their own.
struct ExportAnswer {
    // Compared as a whole and with case, so an entry must spell the export exactly.
    const char *exportName;
    // cppcheck-suppress unusedStructMember ; read through find_if
    kov_status_text text;
};

constexpr ExportAnswer VARNEL_MINUS_ONE[] = {
    {"kov_Varnel_PWMStart",
     {"START_FAILED", "the channel was not started: no PWM module in the slot, or the "
                      "configuration write failed"}},
    {"kov_Varnel_SetHardwareTrigChannel",
     {"BAD_TRIGGER_MODE", "trigger mode not 0, 1 or 2 (or no PWM module in the slot); "
                          "nothing was changed"}},
    {"kov_Varnel_GetHardwareTrigChannel",
     {"BOTH_TRIGGER_BITS", "the channel is armed in both trigger modes at once, an invalid "
                           "pair (mode -1)"}},
};

// The closing underscore belongs to the prefix: a name that merely begins with the same letters is
// not taken for this library's.
constexpr char VARNEL_PREFIX[] = "kov_Varnel_";
constexpr char OSTRIN_PREFIX[] = "kov_Ostrin_";

// Takes the array by reference so that its length comes from the type and a new table row needs no
// other change. The first row with the status wins, so a second row for the same status would not
// be found.
template <size_t N> kov_status_text Find(const StatusEntry (&table)[N], int32_t status) {
    const auto *entry = std::find_if(std::begin(table), std::end(table),
                                     [status](const StatusEntry &e) { return e.status == status; });
    return entry == std::end(table) ? UNKNOWN : entry->text;
}

// strncmp stops at the end of a text shorter than the prefix, so a short name compares unequal and
// is not read past its end.
bool StartsWith(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

extern "C" {

kov_status_text kov_status_text_of(int32_t library, int32_t status) {
    switch (library) {
    case KOV_LIBRARY_VARNEL:
        return Find(VARNEL_STATUSES, status);
    case KOV_LIBRARY_OSTRIN:
        return Find(OSTRIN_STATUSES, status);
    default:
        return UNKNOWN;
    }
}

kov_status_text kov_export_status_text(const char *export_name, int32_t status) {
    if (export_name == nullptr) {
        return UNKNOWN;
    }
    if (StartsWith(export_name, OSTRIN_PREFIX)) {
        return kov_status_text_of(KOV_LIBRARY_OSTRIN, status);
    }
    if (!StartsWith(export_name, VARNEL_PREFIX)) {
        return UNKNOWN;
    }
    // Only this one status is looked up by export. Any other status of the same exports, and this
    // status from exports without a row, falls through to the common PWM table below.
    if (status == KOV_VARNEL_ERR_MODULE_ID) {
        const auto *answer = std::find_if(
            std::begin(VARNEL_MINUS_ONE), std::end(VARNEL_MINUS_ONE),
            [&](const ExportAnswer &a) { return std::strcmp(a.exportName, export_name) == 0; });
        if (answer != std::end(VARNEL_MINUS_ONE)) {
            return answer->text;
        }
    }
    return kov_status_text_of(KOV_LIBRARY_VARNEL, status);
}

} // extern "C"
