// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal layer does about each thing its wait reports, shown
// without a terminal: a script of what the wait returns, what the system
// answers (whether a continue came, whether the process is in the
// foreground, who sent the continue), and the steps the mode took.

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/posix/responses.h"

namespace {

using console::posix::Event;
using console::posix::Happened;
using console::posix::Redraw;
using console::posix::Responder;
using console::posix::Standing;

// Thrown by die(), which never returns.
struct Died {};

// A mode that writes down each step it is asked to take, and answers from
// the row's script.
class ScriptedMode final : public Responder {
public:
    ScriptedMode(std::deque<bool> continued_by_stop, std::deque<bool> in_foreground, bool by_the_shell)
        : continued_by_stop_(std::move(continued_by_stop)),
          in_foreground_(std::move(in_foreground)),
          by_the_shell_(by_the_shell) {}

    std::vector<std::string> steps;

    void give_back() override { steps.emplace_back("give back"); }
    bool stop() override {
        steps.emplace_back("stop");
        const bool continued = continued_by_stop_.front();
        if (continued_by_stop_.size() > 1) continued_by_stop_.pop_front();
        return continued;
    }
    bool take_again() override {
        const bool foreground = in_foreground_.empty() || in_foreground_.front();
        if (!in_foreground_.empty()) in_foreground_.pop_front();
        steps.emplace_back(foreground ? "take again" : "not yet (background)");
        return foreground;
    }
    void set_mode_again() override { steps.emplace_back("set mode again"); }
    [[noreturn]] void die(int signal) override {
        steps.push_back("die of " + std::to_string(signal));
        throw Died{};
    }
    void resize() override { steps.emplace_back("resize"); }
    void redraw(Redraw where) override { steps.emplace_back(where == Redraw::below ? "redraw below" : "redraw over"); }
    bool continued_by_the_shell() override { return by_the_shell_; }

private:
    std::deque<bool> continued_by_stop_;
    std::deque<bool> in_foreground_;
    bool by_the_shell_;
};

struct Row {
    const char* name;
    std::vector<Event> waits;            // what the wait returns, one a wait
    std::deque<bool> continued_by_stop;  // each stop's answer (a continue came), the last for the rest
    std::deque<bool> foreground;         // each take-again's answer, then always yes
    bool by_the_shell;                   // the last continue's sender
    std::vector<std::string> steps;
};

const Event stop{Happened::stop_asked};
const Event resume{Happened::continued};
const Event input{Happened::input};
const Event timeout{Happened::timeout};
const Event resize{Happened::resized};
Event death(int signal) { return {Happened::death_asked, signal}; }

// Each wait as the layer's loops make it: the mode taken again first if a
// stop left it given back, then what the wait returned answered.
std::vector<std::string> play(const Row& row) {
    ScriptedMode mode(row.continued_by_stop, row.foreground, row.by_the_shell);
    Standing standing;
    try {
        for (const Event& event : row.waits) {
            come_back(standing, mode);
            respond(event, standing, mode);
        }
        come_back(standing, mode);
    } catch (const Died&) {
    }
    return mode.steps;
}

TEST(Responses, EachEventLeadsToItsSteps) {
    const std::vector<Row> rows = {
        {"a stop, fg by the shell", {stop}, {true}, {}, true, {"give back", "stop", "take again", "redraw below"}},
        {"a stop, continued from elsewhere",
         {stop},
         {true},
         {},
         false,
         {"give back", "stop", "take again", "redraw over"}},
        {"a stop the kernel discarded (orphaned)", {stop}, {false}, {}, true, {"give back", "stop", "take again"}},
        {"a stop, bg, then fg with no signal",
         {stop, timeout},
         {true},
         {false, false, true},
         true,
         {"give back", "stop", "not yet (background)", "not yet (background)", "take again", "redraw below"}},
        {"a stop, bg, then fg's continue",
         {stop, resume},
         {true},
         {false, false, true},
         true,
         {"give back", "stop", "not yet (background)", "not yet (background)", "take again", "redraw below"}},
        {"a second stop while given back",
         {stop, stop},
         {true},
         {false, false, true},
         true,
         {"give back", "stop", "not yet (background)", "not yet (background)", "stop", "take again", "redraw below"}},
        {"a stop continued, then one the kernel discarded",
         {stop, stop},
         {true, false},
         {},
         true,
         {"give back", "stop", "take again", "redraw below", "give back", "stop", "take again"}},
        {"a stop continued in the background, then one the kernel discarded",
         {stop, stop},
         {true, false},
         {false, false, true},
         true,
         {"give back", "stop", "not yet (background)", "not yet (background)", "stop", "take again", "redraw below"}},
        {"a continue after a stop not asked for", {resume}, {false}, {}, false, {"set mode again", "redraw over"}},
        {"a death", {death(15)}, {false}, {}, false, {"die of 15"}},
        {"a death while given back",
         {stop, death(1)},
         {true},
         {false, false},
         true,
         {"give back", "stop", "not yet (background)", "not yet (background)", "die of 1"}},
        {"a resize", {resize}, {false}, {}, false, {"resize"}},
        {"input and timeouts are the waiter's", {input, timeout}, {false}, {}, false, {}},
    };
    for (const Row& row : rows) EXPECT_EQ(play(row), row.steps) << row.name;
}

}  // namespace
