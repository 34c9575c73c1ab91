// The scan channel alone: delivery in order, the closed sender, messages to a
// released receiver, and the two ends let go in either order, with messages
// queued or not, from one thread and from two. Lets go of shared state after
// its lock: memcheck (ctest's channel_test_memcheck) and ThreadSanitizer see a
// fault here that AddressSanitizer cannot, as the unlock runs inside the C
// library.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "system/channel.hpp"

namespace salvane {
namespace {

using IntChannel = Channel<int>;

TEST(ChannelTest, DeliversInOrderThenReportsTheClosedSender) {
    auto [tx, rx] = IntChannel::make();
    std::optional<int> got;
    EXPECT_EQ(rx.try_receive(got), IntChannel::Status::Empty);
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.send(2));
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.try_receive(got), IntChannel::Status::Message);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(rx.try_receive(got), IntChannel::Status::Message);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(rx.try_receive(got), IntChannel::Status::Closed);
    EXPECT_FALSE(got.has_value());
}

TEST(ChannelTest, SendingToAReleasedReceiverIsDropped) {
    auto [tx, rx] = Channel<std::string>::make();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send("lost"));
}

// Whichever end goes last frees the shared state; it must do so once its
// lock is released. Messages of a heap-owning type, so that a queue freed
// twice or left behind shows too.
TEST(ChannelTest, TheEndsLetGoInEitherOrder) {
    struct Case {
        const char* name;
        bool sender_first;
        int queued;
    };
    const Case cases[] = {
        {"sender first, nothing queued", true, 0},
        {"sender first, messages queued", true, 3},
        {"receiver first, nothing queued", false, 0},
        {"receiver first, messages queued", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [tx, rx] = Channel<std::string>::make();
        for (int i = 0; i < c.queued; ++i)
            EXPECT_TRUE(tx.send(std::string(64, static_cast<char>('a' + i))));
        if (c.sender_first) {
            { auto gone = std::move(tx); }
            std::optional<std::string> got;
            for (int i = 0; i < c.queued; ++i)
                EXPECT_EQ(rx.try_receive(got), Channel<std::string>::Status::Message);
            EXPECT_EQ(rx.try_receive(got), Channel<std::string>::Status::Closed);
            { auto gone = std::move(rx); }
        } else {
            { auto gone = std::move(rx); }
            EXPECT_FALSE(tx.send("late"));
            { auto gone = std::move(tx); }
        }
    }
}

// An end moved onto another lets go of the state it held first.
TEST(ChannelTest, MovingOntoAnEndLetsGoOfItsEarlierChannel) {
    auto [tx1, rx1] = IntChannel::make();
    auto [tx2, rx2] = IntChannel::make();
    EXPECT_TRUE(tx1.send(1));
    rx1 = std::move(rx2);  // the first channel's receiver goes
    EXPECT_FALSE(tx1.send(2));
    tx2 = std::move(tx1);  // the second channel's sender goes: it is closed
    std::optional<int> got;
    EXPECT_EQ(rx1.try_receive(got), IntChannel::Status::Closed);
}

// A worker sends while the window lets go of its end, as when the window
// closes during a scan; and a window that drains while the worker ends. Each
// round, the ends are dropped on two threads at once.
TEST(ChannelTest, EndsDroppedOnTwoThreadsAtOnce) {
    for (int round = 0; round < 200; ++round) {
        auto [tx, rx] = Channel<std::string>::make();
        std::thread worker([tx = std::move(tx), round]() mutable {
            for (int i = 0; i < round % 7; ++i) tx.send(std::string(32, 'x'));
            // tx goes with the thread
        });
        if (round % 2 == 0) {
            std::optional<std::string> got;
            while (rx.try_receive(got) == Channel<std::string>::Status::Message) {
            }
        }
        { auto gone = std::move(rx); }
        worker.join();
    }
}

}  // namespace
}  // namespace salvane
