#include "vcd_writer.h"

#include <map>

namespace ulvex::sim {

namespace {

// Identifier codes are short strings of the printable characters '!' to '~'.
std::string IdentifierCode(std::size_t index) {
    constexpr std::size_t FIRST = '!';
    constexpr std::size_t COUNT = '~' - '!' + 1;
    std::string code;
    do {
        code.push_back(static_cast<char>(FIRST + index % COUNT));
        index /= COUNT;
    } while (index != 0);
    return code;
}

} // namespace

bool VcdWriter::Open(const char *path, uint64_t time, const std::vector<Variable> &variables) {
    Close();
    file_ = std::fopen(path, "w");
    if (file_ == nullptr) {
        return false;
    }
    std::fprintf(file_, "$version ulvex backplane simulator $end\n$timescale 1us $end\n");
    std::fprintf(file_, "$scope module backplane $end\n");
    // Variables grouped by scope, in the order their scope first appears.
    std::map<std::string, std::vector<std::size_t>> byScope;
    std::vector<std::string> scopeOrder;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        auto [it, added] = byScope.try_emplace(variables[i].scope);
        if (added) {
            scopeOrder.push_back(variables[i].scope);
        }
        it->second.push_back(i);
        widths_.push_back(variables[i].width);
        codes_.push_back(IdentifierCode(i));
    }
    for (const std::string &scope : scopeOrder) {
        std::fprintf(file_, "$scope module %s $end\n", scope.c_str());
        for (const std::size_t i : byScope[scope]) {
            std::fprintf(file_, "$var wire %u %s %s $end\n", variables[i].width, codes_[i].c_str(),
                         variables[i].name.c_str());
        }
        std::fprintf(file_, "$upscope $end\n");
    }
    std::fprintf(file_, "$upscope $end\n$enddefinitions $end\n");
    std::fprintf(file_, "#%llu\n$dumpvars\n", static_cast<unsigned long long>(time));
    for (std::size_t i = 0; i < variables.size(); ++i) {
        WriteValue(i, variables[i].value);
    }
    std::fprintf(file_, "$end\n");
    lastTime_ = time;
    return true;
}

void VcdWriter::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    widths_.clear();
    codes_.clear();
}

void VcdWriter::Change(uint64_t time, std::size_t id, uint64_t value) {
    if (file_ == nullptr) {
        return;
    }
    if (time != lastTime_) {
        std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(time));
        lastTime_ = time;
    }
    WriteValue(id, value);
}

void VcdWriter::WriteValue(std::size_t id, uint64_t value) {
    if (widths_[id] == 1) {
        std::fprintf(file_, "%c%s\n", (value & 1u) != 0 ? '1' : '0', codes_[id].c_str());
        return;
    }
    char bits[65];
    std::size_t length = 0;
    for (unsigned bit = widths_[id]; bit-- > 0;) {
        bits[length++] = ((value >> bit) & 1u) != 0 ? '1' : '0';
    }
    bits[length] = '\0';
    std::fprintf(file_, "b%s %s\n", bits, codes_[id].c_str());
}

} // namespace ulvex::sim
