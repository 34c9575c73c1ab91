// An unbounded one-way channel between threads: the sending end never blocks,
// the receiving end polls without waiting and learns when the sender is gone.
// Messages sent after the receiving end was released are dropped. This is the
// only code of the program that takes a lock.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace salvane {

template <typename T>
class Channel {
    struct Shared {
        std::mutex mutex;
        std::deque<T> queue;
        bool sender_alive = true;
        bool receiver_alive = true;
    };

public:
    class Sender {
    public:
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            release();
            shared_ = std::move(other.shared_);
            return *this;
        }
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() { release(); }

        // False when the receiving end is gone (the message is dropped).
        bool send(T message) {
            if (!shared_) return false;
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(message));
            return true;
        }

    private:
        friend class Channel;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        // The state is let go of once its lock is released: when this end is
        // its last owner, the mutex goes with it.
        void release() {
            if (!shared_) return;
            std::shared_ptr<Shared> shared = std::move(shared_);
            std::lock_guard lock(shared->mutex);
            shared->sender_alive = false;
        }
        std::shared_ptr<Shared> shared_;
    };

    enum class Status { Message, Empty, Closed };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            release();
            shared_ = std::move(other.shared_);
            return *this;
        }
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() { release(); }

        // The oldest waiting message; Empty when none waits and the sender is
        // still there, Closed when none waits and the sender is gone.
        Status try_receive(std::optional<T>& out) {
            out.reset();
            if (!shared_) return Status::Closed;
            std::lock_guard lock(shared_->mutex);
            if (!shared_->queue.empty()) {
                out.emplace(std::move(shared_->queue.front()));
                shared_->queue.pop_front();
                return Status::Message;
            }
            return shared_->sender_alive ? Status::Empty : Status::Closed;
        }

    private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        // As the sender's: the lock is released before the state can go. The
        // queued messages are destroyed outside the lock too.
        void release() {
            if (!shared_) return;
            std::shared_ptr<Shared> shared = std::move(shared_);
            std::deque<T> dropped;
            {
                std::lock_guard lock(shared->mutex);
                shared->receiver_alive = false;
                dropped.swap(shared->queue);
            }
        }
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace salvane
