// Waiting for a condition that another process brings about: looked at
// again and again, bounded in time. No GoogleTest here: the benchmark and
// the fuzz target may use it too.
#ifndef FILESTESTO_TESTS_POLLING_H
#define FILESTESTO_TESTS_POLLING_H

#include <chrono>
#include <functional>

// Looks at `holds` every `every` until it holds or `within` has passed;
// whether it held. Ten seconds by default, 2 ms apart: long enough for a
// loaded machine, short enough that a fault shows soon.
bool PollUntil(const std::function<bool()>& holds,
               std::chrono::milliseconds within = std::chrono::seconds(10),
               std::chrono::milliseconds every = std::chrono::milliseconds(2));

#endif
