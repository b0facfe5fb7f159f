// Two pieces of work side by side: the second on a thread of its own when that
// pays, else after the first.
#pragma once
#include <exception>
#include <system_error>
#include <thread>

namespace qd {

// Runs left() here and right() on a second thread when `worth` is true (one after
// the other when it is not, or when no thread is to be had). Both have ended when
// it returns; an exception of either (out of memory on a long file) then reaches
// the caller, the left's first.
template <class Left, class Right>
void sideBySide(bool worth, Left&& left, Right&& right) {
    std::thread second;
    std::exception_ptr leftFailed, rightFailed;
    if (worth) {
        try {
            second = std::thread([&right, &rightFailed] {
                try {
                    right();
                } catch (...) {
                    rightFailed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
    }
    try {
        left();
    } catch (...) {
        leftFailed = std::current_exception();
    }
    if (second.joinable())
        second.join();
    else if (!leftFailed)
        right();
    if (leftFailed) std::rethrow_exception(leftFailed);
    if (rightFailed) std::rethrow_exception(rightFailed);
}

}  // namespace qd
