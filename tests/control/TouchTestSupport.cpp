/*
 * Packs contacts into the bytes a module sends, runs them through a newly built TouchFramePipeline
 * and reads the result back from the recording touch port. start() must come before send() and
 * sendBytes(), which use the pipeline it creates.
 */
#include "TouchTestSupport.h"

#include <QtEndian>

namespace touchtest {

QByteArray packet(std::initializer_list<Rec> records)
{
    QByteArray bytes(int(records.size()) * 6, '\0');
    uchar *p = reinterpret_cast<uchar *>(bytes.data());
    for (const Rec &r : records) {
        // The cast keeps the low 16 bits: 1000 becomes E8 03, and -1 becomes FF FF.
        qToLittleEndian<quint16>(quint16(r.x), p);
        qToLittleEndian<quint16>(quint16(r.y), p + 2);
        qToLittleEndian<quint16>(quint16(r.size), p + 4);
        p += 6;
    }
    return bytes;
}

std::map<int, Contact> contactsOf(const testsupport::RecordingTouchPort::Injection &injection)
{
    std::map<int, Contact> contacts;
    for (int i = 0; i < injection.count; ++i) {
        const platform::TouchContactRecord &r = injection.records[i];
        // A contact going up has lost this flag and is left out, so the map can be empty although
        // the injection has records.
        if (r.flags & platform::kPointerInContact)
            contacts[r.id] = {r.x, r.y, r.flags};
    }
    return contacts;
}

void PipelineTest::start(int modules, Output output, bool touchInjection)
{
    m_displays.setDisplays({QRect(0, 0, 4800, 3000), QRect(4800, 0, 4800, 3000)});
    m_touch.setAvailable(touchInjection);
    m_config.reset(new ConfigFileRW);
    m_config->setNumOfCamDevice(modules);
    m_pipeline.reset(new TouchFramePipeline(m_config.get()));
    m_pipeline->resetTracking(0);
    m_pipeline->resetTracking(1);
    // Twice the display width of 4800, as the displays stand side by side.
    m_pipeline->injector().setScreenSize(9600, 3000);
    // Raw output needs an active partner window; smoothed output is the default.
    m_windows.setVisible(kPartner, true);
    m_pipeline->setPartnerWindow(kPartner);
    m_pipeline->setOutputMode(output == kRaw ? 2 : 1, 0.8, true);
    // Comes last, so that tests see what their own frames inject.
    m_touch.clear();
}

void PipelineTest::send(int module, std::initializer_list<Rec> records)
{
    const QByteArray bytes = packet(records);
    sendBytes(module, bytes, bytes.size());
}

// The length is passed separately, so a test can announce a size that differs from the payload.
void PipelineTest::sendBytes(int module, const QByteArray &payload, int length)
{
    m_pipeline->receiveTouchPoints(reinterpret_cast<const unsigned char *>(payload.constData()), length,
                                   module);
}

std::map<int, Contact> PipelineTest::lastContacts() const
{
    const auto injections = m_touch.injections();
    return injections.empty() ? std::map<int, Contact>() : contactsOf(injections.back());
}

} // namespace touchtest
