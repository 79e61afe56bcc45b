// COM start/end bookkeeping per thread and CoCreateInstance.
#include <thread>

#include <gtest/gtest.h>
#include <objbase.h>
#include <wincodec.h>

#include "d3dgl/testing.h"

namespace
{

// Apartment state belongs to a thread, so every case starts from a thread of its own.
template <class Body>
void onFreshThread(Body body)
{
  // Waiting here lets a body use its caller's locals by reference, and ends it before the test
  // reads on or cleans up.
  std::thread(body).join();
}

TEST(ComApartment, RepeatStartsSucceedAndDifferentKindIsRefused)
{
  onFreshThread(
    []
    {
      // The counters are compared as differences, so starts and ends made by earlier tests don't
      // matter.
      const d3dgl::ComCounts before = d3dgl::comCounts();

      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      // S_FALSE is a success code: the thread was already started in this kind, and this start
      // needs an end of its own.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
      // A refused start adds nothing to undo, so the three calls are balanced by two ends.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
      CoUninitialize();
      CoUninitialize();

      const d3dgl::ComCounts after = d3dgl::comCounts();
      EXPECT_EQ(after.initializeSucceeded - before.initializeSucceeded, 2);
      EXPECT_EQ(after.uninitialize - before.uninitialize, 2);

      // Both starts are ended, so the thread may now choose the other kind.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      CoUninitialize();
    });
}

TEST(ComApartment, EachThreadChoosesItsOwnKind)
{
  onFreshThread(
    []
    {
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      // The inner thread runs to its end while the outer one is still apartment-threaded, so its
      // S_OK shows that the kind is not shared.
      onFreshThread(
        []
        {
          EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
          CoUninitialize();
        });
      // S_FALSE shows that the inner thread's start and end left the outer thread's state alone;
      // the two ends below match S_OK and S_FALSE.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
      CoUninitialize();
      CoUninitialize();
    });
}

TEST(ComApartment, SurplusEndIsCountedButLeavesTheThreadUnstarted)
{
  onFreshThread(
    []
    {
      const int endsBefore = d3dgl::comCounts().uninitialize;
      CoUninitialize();
      EXPECT_EQ(d3dgl::comCounts().uninitialize - endsBefore, 1);

      // S_OK rather than S_FALSE means that the thread still counts as unstarted, and that the
      // surplus end did not use up this start.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      CoUninitialize();
    });
}

TEST(ComCreateInstance, MakesTheImagingFactory)
{
  onFreshThread(
    []
    {
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      void* object = nullptr;
      ASSERT_EQ(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &object),
        S_OK);
      ASSERT_NE(object, nullptr);
      // Expects exactly one live factory, so a factory left behind by an earlier test would fail
      // this line.
      EXPECT_EQ(d3dgl::liveObjects("IWICImagingFactory"), 1);
      // Release returns the remaining count; 0 means that the caller held the sole reference. It
      // comes before CoUninitialize, while COM is still started.
      EXPECT_EQ(static_cast<IWICImagingFactory*>(object)->Release(), 0u);
      EXPECT_EQ(d3dgl::liveObjects("IWICImagingFactory"), 0);
      CoUninitialize();
    });
}

TEST(ComCreateInstance, WorksAfterAStartOfTheOtherKindWasRefused)
{
  onFreshThread(
    []
    {
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
      IWICImagingFactory* factory = nullptr;
      EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory)),
                S_OK);
      // The check above does not stop the test when it fails, so the pointer may still be null
      // here.
      if (factory)
        factory->Release();
      // One end is enough, since only the first start succeeded.
      CoUninitialize();
    });
}

// One failing creation: what to ask for, whether COM is started first, and the expected error. A
// null fault means that no failure is injected.
struct CreateFailure
{
  const char* name;
  bool startCom;
  const CLSID* clsid;
  const IID* iid;
  const char* fault;
  HRESULT expected;
};

// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const CreateFailure& sample, std::ostream* out)
{
  *out << sample.name;
}

class ComCreateInstanceFailure : public testing::TestWithParam<CreateFailure>
{
protected:
  // Runs even when an assertion ends the test early, so an injected fault cannot reach the next
  // case.
  void TearDown() override { d3dgl::clearFaults(); }
};

const CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_P(ComCreateInstanceFailure, AnswersTheErrorAndNoObject)
{
  const CreateFailure& failure = GetParam();
  onFreshThread(
    [&failure]
    {
      if (failure.startCom)
      {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      }
      // Set after COM has started, so the fault meets the creation call below.
      if (failure.fault)
        d3dgl::failCall(failure.fault);
      const int liveBefore = d3dgl::liveObjects();

      // The pointer starts out non-null, so finding null afterwards proves that the failing call
      // cleared it.
      int notAnObject = 0;
      void* object = &notAnObject;
      EXPECT_EQ(CoCreateInstance(*failure.clsid, nullptr, CLSCTX_INPROC_SERVER, *failure.iid, &object),
                failure.expected);
      EXPECT_EQ(object, nullptr);
      // An unchanged total shows that the failed call left no half-made object alive.
      EXPECT_EQ(d3dgl::liveObjects(), liveBefore);

      if (failure.startCom)
        CoUninitialize();
    });
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ComCreateInstanceFailure,
                         testing::Values(CreateFailure{"ComNotStarted", false, &CLSID_WICImagingFactory,
                                                       &IID_IWICImagingFactory, nullptr, CO_E_NOTINITIALIZED},
                                         CreateFailure{"UnknownClass", true, &unknownClass, &IID_IWICImagingFactory,
                                                       nullptr, REGDB_E_CLASSNOTREG},
                                         CreateFailure{"InterfaceNotOffered", true, &CLSID_WICImagingFactory,
                                                       &IID_IWICBitmapDecoder, nullptr, E_NOINTERFACE},
                                         CreateFailure{"InjectedFault", true, &CLSID_WICImagingFactory,
                                                       &IID_IWICImagingFactory, "CoCreateInstance", E_FAIL}),
                         [](const testing::TestParamInfo<CreateFailure>& info)
                         { return std::string(info.param.name); });

} // namespace
