/*
 * Writes a waveform as a header, a dump of starting values and then a stream of timed changes.
 * Open obtains the file and passes it to Start, which declares the variables and fixes each one's
 * id as its index in the list. Change then uses that id to look up the width and identifier code.
 * Whichever way a file ends, its failure text moves to closedFailure_, so TakeFailure can still
 * answer once file_ is null.
 */
#include "vcd_writer.h"

#include <map>

namespace ulvex::sim {

namespace {

// Identifier codes are short strings of the printable characters '!' to '~'.
std::string IdentifierCode(std::size_t index) {
    constexpr std::size_t FIRST = '!';
    constexpr std::size_t COUNT = '~' - '!' + 1;
    std::string code;
    // Writes index in base 94, lowest digit first, so no two indexes share a code. The body runs
    // once even for 0: 0 gives "!", 93 gives "~" and 94 gives "!" followed by a double quote.
    do {
        code.push_back(static_cast<char>(FIRST + index % COUNT));
        index /= COUNT;
    } while (index != 0);
    return code;
}

} // namespace

bool VcdWriter::Open(const std::string &path, uint64_t time, const std::vector<Variable> &variables,
                     std::string &error) {
    Close();
    // Must follow Close(), which stores the previous file's failure here.
    closedFailure_.clear();
    std::string reason;
    std::unique_ptr<OutputFile> file = OutputFile::Open(path, "waveform", reason);
    if (!file) {
        error = "the waveform file " + path + " cannot be written: " + reason;
        closedFailure_ = error;
        return false;
    }
    return Start(std::move(file), time, variables, error);
}

bool VcdWriter::Start(std::unique_ptr<OutputFile> file, uint64_t time,
                      const std::vector<Variable> &variables, std::string &error) {
    Close();
    closedFailure_.clear();
    // On failure file_ stays null, so later Change calls do nothing.
    if (!file->Start()) {
        error = file->FailureText();
        closedFailure_ = error;
        file->MarkReported();
        file->Discard();
        return false;
    }
    file_ = std::move(file);
    path_ = file_->Path();
    Put({"$version ulvex backplane simulator $end\n$timescale 1us $end\n"});
    Put({"$scope module backplane $end\n"});
    // Variables grouped by scope, in the order their scope first appears.
    std::map<std::string, std::vector<std::size_t>> byScope;
    std::vector<std::string> scopeOrder;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // added is true only at a scope's first variable. The map sorts by name, so scopeOrder
        // keeps the order of appearance.
        auto [it, added] = byScope.try_emplace(variables[i].scope);
        if (added) {
            scopeOrder.push_back(variables[i].scope);
        }
        it->second.push_back(i);
        widths_.push_back(variables[i].width);
        codes_.push_back(IdentifierCode(i));
    }
    for (const std::string &scope : scopeOrder) {
        Put({"$scope module ", scope, " $end\n"});
        // Grouping changes only the order of declaration; i is still the index in variables, and
        // so the id.
        for (const std::size_t i : byScope[scope]) {
            Put({"$var wire ", std::to_string(variables[i].width), " ", codes_[i], " ",
                 variables[i].name, " $end\n"});
        }
        Put({"$upscope $end\n"});
    }
    Put({"$upscope $end\n$enddefinitions $end\n"});
    Put({"#", std::to_string(time), "\n$dumpvars\n"});
    for (std::size_t i = 0; i < variables.size(); ++i) {
        WriteValue(i, variables[i].value);
    }
    Put({"$end\n"});
    // A Change at this same time then follows the dump without a second "#" line.
    lastTime_ = time;
    // A device that takes nothing (/dev/full) shows it now, not at the end.
    file_->Flush();
    if (file_->Failed()) {
        error = file_->FailureText();
        file_->MarkReported();
        file_->Discard();
        // Close() overwrites closedFailure_, so the text saved in error is put back after it.
        Close();
        closedFailure_ = error;
        return false;
    }
    return true;
}

void VcdWriter::Put(std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
        file_->Append(piece);
    }
}

void VcdWriter::Close() {
    if (file_ != nullptr) {
        file_->Close();
        // Read after the file is closed, to include a failure in closing, and before reset()
        // destroys it.
        closedFailure_ = file_->FailureText();
        file_.reset();
    }
    widths_.clear();
    codes_.clear();
}

std::string VcdWriter::TakeFailure() {
    if (file_ == nullptr) {
        return closedFailure_;
    }
    file_->Flush();
    file_->MarkReported();
    return file_->FailureText();
}

void VcdWriter::Change(uint64_t time, std::size_t id, uint64_t value) {
    if (file_ == nullptr) {
        return;
    }
    // Changes at one time share a single "#" line.
    if (time != lastTime_) {
        Put({"#", std::to_string(time), "\n"});
        lastTime_ = time;
    }
    WriteValue(id, value);
}

void VcdWriter::WriteValue(std::size_t id, uint64_t value) {
    std::string line;
    // One bit is written as "1!" with no space; wider values need the "b" and the space, so 5 in
    // width 4 gives "b0101 !".
    if (widths_[id] == 1) {
        line.push_back((value & 1u) != 0 ? '1' : '0');
    } else {
        line.push_back('b');
        // Runs from the highest bit down to 0. The width must not exceed 64, the size of value.
        for (unsigned bit = widths_[id]; bit-- > 0;) {
            line.push_back(((value >> bit) & 1u) != 0 ? '1' : '0');
        }
        line.push_back(' ');
    }
    Put({line, codes_[id], "\n"});
}

} // namespace ulvex::sim
