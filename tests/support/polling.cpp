/*
 * Tests the condition before the clock, so it is looked at at least once even when the time
 * allowed is zero.
 */
#include "polling.h"

#include <thread>

bool PollUntil(const std::function<bool()>& holds, std::chrono::milliseconds within,
               std::chrono::milliseconds every)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (holds()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(every);
    }
}
