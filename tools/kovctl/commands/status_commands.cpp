// kovctl status ...: the status texts of the helper library, with no module
// and no driver call.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/groups.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "results/output.h"
#include "table/command.h"
#include "table/operands.h"

namespace kovctl {

namespace {

// The helper library answers an undefined status with the name "UNKNOWN" rather than an error.
// Both the refusal in StatusText and the end of the loop in ListStatuses depend on that exact
// name.
bool IsKnown(const kov_status_text &text) {
    return std::string_view{text.name} != "UNKNOWN";
}

// Shared by the pwm and enc commands, which differ only in the library they pass. The number is
// looked up in the helper library, not in the operand tables below, so the library decides which
// statuses exist.
int StatusText(Context &context, const Command &command, const Values &values, int32_t library) {
    const int32_t status = values.Int(0);
    const kov_status_text text = kov_status_text_of(library, status);
    if (!IsKnown(text)) {
        // The ranges in this message are written by hand, so a status added to either library
        // needs them changed here too.
        return UsageError(
            context, command,
            "status " + std::to_string(status) + " is no status of " +
                (library == KOV_LIBRARY_VARNEL ? "kov_Varnel (0 to -6)" : "kov_Ostrin (0 to -4)") +
                "; status list gives them all");
    }
    Report report(context, command);
    report.Text("name", "name", text.name);
    report.Text("meaning", "meaning", text.meaning);
    return report.Finish();
}

int PwmStatus(Context &context, const Command &command, const Values &values) {
    return StatusText(context, command, values, KOV_LIBRARY_VARNEL);
}

int EncoderStatus(Context &context, const Command &command, const Values &values) {
    return StatusText(context, command, values, KOV_LIBRARY_OSTRIN);
}

// The lines of status list, as text and as one JSON array.
class StatusList {
  public:
    // exportName is empty for a status the whole library shares.
    void Add(std::string_view group, int32_t status, const kov_status_text &text,
             std::string_view exportName) {
        // The label tells a shared status from an export's own: "pwm -1" for the first, "pwm -1
        // from" and the export's name for the second.
        std::string label = std::string{group} + " " + std::to_string(status);
        if (!exportName.empty()) {
            label += " from " + std::string{exportName};
        }
        lines_.push_back({std::move(label), std::string{text.name} + ": " + text.meaning});
        // An entry for a shared status has a null export, not an empty string, so every entry has
        // the same five keys.
        json_.push_back({{"group", group},
                         {"status", status},
                         {"name", text.name},
                         {"meaning", text.meaning},
                         {"export", exportName.empty() ? Json() : Json(exportName)}});
    }

    // The rows go in as text with a null JSON value, and the whole array goes in once under the
    // key "statuses" with no label or text of its own. Both forms come from the same Add calls and
    // so hold the same statuses in the same order.
    void Into(Report &report) const {
        for (const auto &[label, text] : lines_) {
            report.Add(label, "", text, nullptr);
        }
        report.Add("", "statuses", "", json_);
    }

  private:
    std::vector<std::pair<std::string, std::string>> lines_;
    // Starts as an array, so that a list without entries would be written as [] and not as null.
    Json json_ = Json::array();
};

// The codes run from 0 down without a gap; the PWM exports whose -1 is an
// answer of their own are found through the commands that call them.
int ListStatuses(Context &context, const Command &command, const Values & /*values*/) {
    StatusList list;
    // Ties each group's label to its library and to the commands whose exports are checked. The
    // labels are the same words the status commands take, so a row can be typed back as a command.
    const struct {
        std::string_view group;
        int32_t library;
        std::span<const Command> commands;
    } libraries[] = {{"pwm", KOV_LIBRARY_VARNEL, PwmCommands()},
                     {"enc", KOV_LIBRARY_OSTRIN, EncoderCommands()}};
    for (const auto &library : libraries) {
        // Counts down until the first unknown status: with 0 to -6 defined, the look-up of -7 ends
        // the loop after seven rows. A gap in the codes would hide every status beyond it.
        for (int32_t status = 0; IsKnown(kov_status_text_of(library.library, status)); --status) {
            list.Add(library.group, status, kov_status_text_of(library.library, status), "");
        }
        // What -1 means for the library as a whole, the yardstick for each export below.
        const kov_status_text shared = kov_status_text_of(library.library, -1);
        for (const Command &call : library.commands) {
            const std::string name{call.calls};
            const kov_status_text own = kov_export_status_text(name.c_str(), -1);
            // Only the names are compared. An export whose -1 has the shared name adds no row, as
            // the loop above has already listed that status.
            if (std::string_view{own.name} != shared.name) {
                list.Add(library.group, -1, own, call.calls);
            }
        }
    }
    Report report(context, command);
    list.Into(report);
    return report.Finish();
}

// A status by its number or its name, as status list shows them.
constexpr NamedValue PWM_STATUSES[] = {{"OK", KOV_VARNEL_OK},
                                       {"ERR_MODULE_ID", KOV_VARNEL_ERR_MODULE_ID},
                                       {"ERR_SLOT", KOV_VARNEL_ERR_SLOT},
                                       {"ERR_CHANNEL", KOV_VARNEL_ERR_CHANNEL},
                                       {"ERR_CHANNEL_SELECT", KOV_VARNEL_ERR_CHANNEL_SELECT},
                                       {"ERR_HIGH_COUNT", KOV_VARNEL_ERR_HIGH_COUNT},
                                       {"ERR_LOW_COUNT", KOV_VARNEL_ERR_LOW_COUNT}};
constexpr NamedValue ENCODER_STATUSES[] = {{"OK", KOV_OSTRIN_OK},
                                           {"ERR_MODULE_ID", KOV_OSTRIN_ERR_MODULE_ID},
                                           {"ERR_SLOT", KOV_OSTRIN_ERR_SLOT},
                                           {"ERR_CHANNEL", KOV_OSTRIN_ERR_CHANNEL},
                                           {"ERR_VALUE", KOV_OSTRIN_ERR_VALUE}};
// The choices let a user type the name, while allowNumber also admits the bare code. Either way
// PwmStatus reads a number through values.Int(0).
constexpr Operand PWM_STATUS[] = {{.placeholder = "STATUS",
                                   .what = "status",
                                   .type = OperandType::CHOICE,
                                   .choices = PWM_STATUSES,
                                   .allowNumber = true}};
constexpr Operand ENCODER_STATUS[] = {{.placeholder = "STATUS",
                                       .what = "status",
                                       .type = OperandType::CHOICE,
                                       .choices = ENCODER_STATUSES,
                                       .allowNumber = true}};

// The export field is empty in all three entries, as none of them makes a driver call. The operand
// arrays are named constants at namespace scope because the entries refer to them and do not hold
// copies.
constexpr Command STATUS_COMMANDS[] = {
    {"status", "pwm", PWM_STATUS, "name and meaning of a kov_Varnel status", "", Kind::LOCAL,
     &PwmStatus, "STATUS is its number or its name (ERR_CHANNEL); an unknown one is refused."},
    {"status", "enc", ENCODER_STATUS, "name and meaning of a kov_Ostrin status", "", Kind::LOCAL,
     &EncoderStatus, "STATUS is its number or its name (ERR_VALUE); an unknown one is refused."},
    {"status",
     "list",
     {},
     "every status of both libraries, and the PWM exports' own -1",
     "",
     Kind::LOCAL,
     &ListStatuses},
};

} // namespace

// The span refers to a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const Command> StatusCommands() {
    return STATUS_COMMANDS;
}

} // namespace kovctl
