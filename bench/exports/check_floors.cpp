// Each floor must make exactly the port calls of its export, in order, and
// as many as its case says: records both with the recording port layer.
#include <cstdio>
#include <vector>

#include "export_cases.h"
#include "recording_sdk.h"

namespace {

std::vector<kov::bench::PortCall> Record(void (*run)()) {
    kov::bench::RecordedCalls().clear();
    run();
    return kov::bench::RecordedCalls();
}

} // namespace

int main() {
    int failures = 0;
    for (const kov::bench::ExportCase &c : kov::bench::ExportCases()) {
        c.call(); // the first run may change the library's table; later ones do not
        const std::vector<kov::bench::PortCall> exported = Record(c.call);
        const std::vector<kov::bench::PortCall> floor = Record(c.floor);
        if (exported != floor || exported.size() != c.portCalls) {
            std::printf("%s: %zu port calls, floor %zu, case says %zu%s\n", c.name, exported.size(),
                        floor.size(), c.portCalls, exported == floor ? "" : ", order differs");
            ++failures;
        }
    }
    std::printf("%d of %zu floors differ from their export\n", failures,
                kov::bench::ExportCases().size());
    return failures == 0 ? 0 : 1;
}
