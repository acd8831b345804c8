// The window's synchronizer and the drive discovery worker: calls of a
// worker run on the window's thread while the worker waits, errors go back
// to the worker, closing releases every call.
#include "ui/qt_synchronizer.h"

#include <QTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ui/startup_thread.h"
#include "ui/window_rig.h"

namespace bw {

using test::WaitUntil;

class TQtSynchronizerTest : public QObject {
  Q_OBJECT

 private slots:
  // Three calls are made from a worker thread, and each must run on the test's thread in the order
  // given. They can only run while that thread waits in WaitUntil.
  void callsRunOnTheWindowsThreadInOrderWhileTheWorkerWaits() {
    TQtSynchronizer sync;
    const std::thread::id window = std::this_thread::get_id();
    std::vector<int> order;
    bool sawInside = false;
    std::atomic<int> done{0};
    std::string caught;
    std::thread worker([&] {
      for (int i = 0; i < 3; ++i)
        sync.Synchronize([&, i] {
          QCOMPARE(std::this_thread::get_id(), window);
          sawInside = sync.InsideCall();
          order.push_back(i);
        });
      try {
        // An exception thrown by the call must come back out of Synchronize on the worker, with
        // its message kept.
        sync.Synchronize([] { throw std::runtime_error("no room for the box"); });
      } catch (const std::runtime_error& e) {
        caught = e.what();
      }
      done = 1;
    });
    QVERIFY(WaitUntil([&] { return done == 1; }));
    worker.join();
    QCOMPARE(order, (std::vector<int>{0, 1, 2}));
    QVERIFY(sawInside);
    // InsideCall reports true only while a call is running.
    QVERIFY(!sync.InsideCall());
    QCOMPARE(caught, std::string("no room for the box"));
  }

  // A closed synchronizer returns false from Synchronize and skips the call, both for the call
  // already waiting and for any made later.
  void closeReleasesAWaitingCallAndLaterOnesWithoutRunningThem() {
    TQtSynchronizer sync;
    std::atomic<int> results{0};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
      if (!sync.Synchronize([&] { ran = true; })) ++results;
      if (!sync.Synchronize([&] { ran = true; })) ++results;
    });
    // The window never gets to the call: it closes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sync.Close();
    worker.join();
    // Handling events after Close shows that no queued call runs late.
    QCoreApplication::processEvents();
    QCOMPARE(results.load(), 2);
    QVERIFY(!ran);
    QVERIFY(sync.Closed());
  }

  // The startup worker runs the lister off the window's thread and hands its result to the fill
  // callback on the window's thread through sync.
  void theStartupWorkerListsOffTheWindowsThreadAndHandsTheDrivesOver() {
    TQtSynchronizer sync;
    const std::thread::id window = std::this_thread::get_id();
    std::thread::id listedOn, filledOn;
    std::vector<TDrive> filled;
    TDrive card;
    card.letter = 'D';
    card.devicePath = "/dev/sdb1";
    TStartupThread startup(
        sync,
        [&] {
          listedOn = std::this_thread::get_id();
          return std::vector<TDrive>{card};
        },
        [&](const std::vector<TDrive>& drives) {
          filledOn = std::this_thread::get_id();
          filled = drives;
        });
    std::atomic<bool> finished{false};
    startup.SetOnFinished([&] { finished = true; });
    startup.Start();
    QVERIFY(WaitUntil([&] { return finished.load(); }));
    startup.Join();
    QVERIFY(listedOn != window);
    QCOMPARE(filledOn, window);
    QCOMPARE(filled.size(), size_t{1});
    QCOMPARE(filled[0].devicePath, std::string("/dev/sdb1"));
  }

  // The stop is requested while the lister is still busy. Once it returns, the fill callback must
  // not be called, not even from queued events.
  void aStoppedStartupWorkerHandsNothingOver() {
    TQtSynchronizer sync;
    std::atomic<bool> listing{false}, goOn{false};
    bool filled = false;
    TStartupThread startup(
        sync,
        [&] {
          listing = true;
          while (!goOn) std::this_thread::yield();
          return std::vector<TDrive>(2);
        },
        [&](const std::vector<TDrive>&) { filled = true; });
    startup.Start();
    QVERIFY(WaitUntil([&] { return listing.load(); }));
    startup.RequestStop();
    goOn = true;
    startup.Join();
    QCoreApplication::processEvents();
    QVERIFY(!filled);
  }
};

}  // namespace bw

QTEST_MAIN(bw::TQtSynchronizerTest)
#include "qt_synchronizer_test.moc"
