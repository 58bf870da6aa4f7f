// Second process of the receipt tests.
//   receipts_helper <folder> <first student> <students> <count>
//       prints "ready", waits for a line on standard input, then records
//       <count> receipts into the general cash, student after student from
//       <first student> on (cycling over <students>), amounts 0.01 to 9.99,
//       and prints "done" (or "failed <code> at <i>" and exits with 1).
#include "zbtlib/zbtops.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/decimal.h"
#include "platform/settings.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    platform::settings().durableCommit = false;
    Q7NDBS()->setPath(QString::fromLocal8Bit(argv[1])).setDelay(20);
    const int first = std::atoi(argv[2]);
    const int students = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    if (students < 1) return 2;

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    for (int i = 1; i <= count; ++i) {
        const int student = first + (i - 1) % students;
        const auto amount = platform::Decimal::fromParts((student * 131 + i * 37) % 999 + 1, 2);
        if (const int rc = RICEVUTOSOLDI(student, amount)) {
            std::printf("failed %d at %d\n", rc, i);
            std::fflush(stdout);
            return 1;
        }
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
