/*
 * Checks when a failed or dead page is loaded again, and what the failure page says in the
 * meantime. The fixture gives the recovery object a fake platform loop, one webview labelled main
 * and a clock that the tests move by hand. Tests report load failures, commits, process ends and
 * retry requests, then read the fake's recorded calls, queued delayed work and failure pages.
 * Delays and the clock are separate: run_later runs queued work without moving now, and now moves
 * only where a test adds to it.
 */
#include "app/page_recovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/fakes/fake_platform.hpp"

namespace korvandel::app {
namespace {

using korvandel::testing::fake_platform;
using failure = platform::loop_event::load_failure;
using process_end = platform::loop_event::process_end;
using namespace std::chrono_literals;

constexpr const char* page = "https://app.example/inbox";

struct PageRecoveryTest : ::testing::Test {
  fake_platform loop;
  // Declared before recovery, whose clock lambda reads it through this, so it is initialised
  // before the lambda can be called.
  page_recovery::clock::time_point now{};
  page_recovery recovery{loop, "Korvandel", [this] { return now; }};

  PageRecoveryTest() {
    platform::webview_description main;
    main.label = "main";
    (void)loop.create_webview(main);
    // Drops whatever the fake recorded while the webview was created, so each test starts with an
    // empty call list.
    loop.calls.clear();
  }

  // Runs `steps` inside the fake's loop, where delayed work can be posted.
  void in_loop(const std::function<void()>& steps) {
    // The callback holds steps by reference, which is valid because run is called before this
    // function returns.
    loop.after_ready.push_back([&steps](fake_platform&) { steps(); });
    loop.run([](const platform::loop_event&) {});
  }
  [[nodiscard]] long loads() const {
    // Matches the whole recorded call, so a load of another URL or into another webview is not
    // counted.
    return std::count(loop.calls.begin(), loop.calls.end(), std::string("load_webview_url main ") + page);
  }
  [[nodiscard]] std::string shown_heading() const {
    auto found = loop.failure_pages.find("main");
    return found == loop.failure_pages.end() ? "" : found->second.heading;
  }
};

TEST_F(PageRecoveryTest, AnUnreachableServerIsTriedAgainAtGrowingIntervalsUntilAPageCommits) {
  in_loop([&] {
    recovery.load_failed("main", page, {failure::kind::network, "Could not connect to 127.0.0.1: Connection refused"});
    EXPECT_EQ(shown_heading(), "Korvandel can't reach its server");
    EXPECT_EQ(loop.failure_pages["main"].detail, "Could not connect to 127.0.0.1: Connection refused");
    EXPECT_EQ(loop.failure_pages["main"].action, "Try again");

    std::vector<long> waits;
    // The failure before the loop queues the 1000 ms try. Each round runs the queued try and fails
    // again, so the next round finds one longer wait. Doubling reaches 32000 in the sixth round;
    // the next step would be 64000 and is held at 60000.
    for (int i = 0; i < 9; ++i) {
      ASSERT_EQ(loop.later.size(), 1u);
      waits.push_back(static_cast<long>(loop.later.front().first.count()));
      loop.run_later();
      EXPECT_EQ(loads(), i + 1);
      recovery.load_failed("main", page, {failure::kind::network, "still down"});
    }
    EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));

    // The server answers: the page replaces the failure page, and the next failure starts
    // again from the shortest wait.
    recovery.committed("main", page);
    EXPECT_EQ(shown_heading(), "");
    // The failure reported in the ninth round left one more try queued; it runs here and must not
    // add a tenth load.
    loop.run_later();
    EXPECT_EQ(loads(), 9) << "a try pending when the page came back is dropped";
    recovery.load_failed("main", page, {failure::kind::network, "down again"});
    ASSERT_EQ(loop.later.size(), 1u);
    EXPECT_EQ(loop.later.front().first, 1000ms);
  });
}

TEST_F(PageRecoveryTest, TheNetworkComingBackOrTheButtonTriesAtOnceAndSupersedesTheTimer) {
  in_loop([&] {
    recovery.load_failed("main", page, {failure::kind::network, "refused"});
    recovery.network_available();
    EXPECT_EQ(loads(), 1);
    recovery.retry_requested("main");
    EXPECT_EQ(loads(), 2);
    loop.run_later();
    EXPECT_EQ(loads(), 2) << "the timer of the first failure was superseded";
    // Neither does anything while the page is shown.
    recovery.committed("main", page);
    recovery.network_available();
    recovery.retry_requested("main");
    EXPECT_EQ(loads(), 2);
  });
}

TEST_F(PageRecoveryTest, AnUntrustedCertificateIsNeverTriedAgainByItself) {
  in_loop([&] {
    recovery.load_failed("main", page, {failure::kind::certificate, "The server's certificate is not valid."});
    EXPECT_EQ(shown_heading(), "Korvandel can't verify its server");
    // A network failure would have one try queued at this point.
    EXPECT_TRUE(loop.later.empty());
    recovery.network_available();
    EXPECT_EQ(loads(), 0);
    // The person may ask; the load is an ordinary one, under the same pin.
    recovery.retry_requested("main");
    EXPECT_EQ(loads(), 1);
  });
}

TEST_F(PageRecoveryTest, ADeadWebProcessReloadsThreeTimesAMinuteThenShowsTheFailurePage) {
  in_loop([&] {
    recovery.committed("main", page);
    for (int i = 0; i < 3; ++i) {
      now += 10s;
      recovery.process_ended("main", page, i == 1 ? process_end::memory_limit : process_end::crashed);
      EXPECT_EQ(loads(), i + 1);
      recovery.committed("main", page);
    }
    // The first three ends came at 10, 20 and 30 seconds. This one, at 40, already has three
    // reloads within the same minute, so it leads to the failure page and no delayed try.
    now += 10s;
    recovery.process_ended("main", page, process_end::crashed);
    EXPECT_EQ(loads(), 3);
    EXPECT_EQ(shown_heading(), "Korvandel stopped working");
    EXPECT_TRUE(loop.later.empty());

    recovery.retry_requested("main");
    EXPECT_EQ(loads(), 4);
    recovery.committed("main", page);
    EXPECT_EQ(shown_heading(), "");
    // Ends spread over more than a minute are each taken back.
    for (int i = 0; i < 5; ++i) {
      now += 30s;
      recovery.process_ended("main", page, process_end::crashed);
      recovery.committed("main", page);
    }
    // Three automatic reloads, one from the button and five from the loop above make nine.
    EXPECT_EQ(loads(), 9);
    // An end the shell caused itself is left alone.
    recovery.process_ended("main", page, process_end::ended);
    EXPECT_EQ(loads(), 9);
  });
}

TEST_F(PageRecoveryTest, AForgottenWebviewIsNotTriedAgain) {
  in_loop([&] {
    recovery.load_failed("main", page, {failure::kind::network, "refused"});
    recovery.forget("main");
    // The try queued by the failure is run on purpose after forget, to show that it no longer
    // loads anything.
    loop.run_later();
    recovery.network_available();
    EXPECT_EQ(loads(), 0);
  });
}

}  // namespace
}  // namespace korvandel::app
