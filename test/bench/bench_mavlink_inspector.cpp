// Messages per second through the MAVLink inspector's receive slot: 20 systems, each sending 50
// message ids, one of them the selected (decoded) one per system. The goal is above 50,000
// messages a second.
#include "MAVLinkInspectorController.h"
#include "VyrApplication.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_InspectorReceive(benchmark::State& state)
{
    const int systems = 20;
    const int ids = 50;

    // The first 50 ids that the dialect knows, each with a payload of non-zero bytes.
    QList<uint32_t> messageIds;
    for (uint32_t id = 0; messageIds.count() < ids && id < 100000; id++) {
        if (mavlink_get_message_info_by_id(id) && mavlink_get_msg_entry(id)) {
            messageIds.append(id);
        }
    }
    QList<mavlink_message_t> messages;
    for (int system = 1; system <= systems; system++) {
        for (uint32_t id : qAsConst(messageIds)) {
            mavlink_message_t message{};
            message.msgid = id;
            message.sysid = static_cast<uint8_t>(system);
            message.compid = 1;
            message.len = mavlink_get_msg_entry(id)->max_msg_len;
            for (int i = 0; i < message.len; i++) {
                reinterpret_cast<uint8_t*>(message.payload64)[i] = static_cast<uint8_t>(i + 1);
            }
            messages.append(message);
        }
    }

    MAVLinkInspectorController inspector(nullptr, nullptr);
    for (const mavlink_message_t& message : qAsConst(messages)) {
        inspector._receiveMessage(nullptr, message);     // every record exists before timing
    }

    int64_t count = 0;
    for (auto _ : state) {
        for (const mavlink_message_t& message : qAsConst(messages)) {
            inspector._receiveMessage(nullptr, message);
        }
        count += messages.count();
    }
    state.SetItemsProcessed(count);
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
    state.counters["records"] = inspector.systems()->count() * ids;
}
BENCHMARK(BM_InspectorReceive)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_mavlink_inspector"));
    VyrApplication::setRunningUnitTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
