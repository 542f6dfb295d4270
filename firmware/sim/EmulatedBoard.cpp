#include "EmulatedBoard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <simavr/avr_adc.h>
#include <simavr/avr_ioport.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_irq.h>
}

namespace {
// simavr 1.6 leaves the ADC's auto trigger by Timer0 unimplemented: the
// board performs it (onSampleClock). TIMER0_COMPA is the ATmega328P's
// vector 14.
constexpr std::uint8_t kTimer0CompareAVector = 14;
} // namespace

EmulatedBoard::EmulatedBoard(const CircuitDesign &circuit, std::uint32_t seed)
    : m_front(circuit, kCpuHz, seed)
{
}

EmulatedBoard::~EmulatedBoard()
{
    if (m_avr)
        avr_terminate(m_avr);
}

bool EmulatedBoard::load(const std::string &elfPath, std::string &error)
{
    // simavr reports what it loads on stdout, which carries only the READY
    // line here.
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
    }
    elf_firmware_t firmware{};
    const bool read = elf_read_firmware(elfPath.c_str(), &firmware) == 0;
    m_avr = read ? avr_make_mcu_by_name("atmega328p") : nullptr;
    if (m_avr) {
        avr_init(m_avr);
        m_avr->log = LOG_ERROR;
        avr_load_firmware(m_avr, &firmware);
    }
    // The MCU has its own copy of the program now. (simavr gives no way to
    // free the symbol table it read; it lives as long as the process.)
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::fflush(stdout);
    if (savedStdout >= 0) {
        ::dup2(savedStdout, STDOUT_FILENO);
        ::close(savedStdout);
    }
    if (!m_avr) {
        error = read ? "simavr has no atmega328p" : "cannot read the firmware " + elfPath;
        return false;
    }
    m_avr->frequency = static_cast<std::uint32_t>(kCpuHz);
    m_avr->vcc = m_avr->avcc = m_avr->aref = 5000;

    quietUart();
    m_uartInput = avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            onUartOutput, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
                            onUartXon, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                            onUartXoff, this);
    m_adc0 = avr_io_getirq(m_avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0);
    m_adcTrigger = avr_io_getirq(m_avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_IN_TRIGGER);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_OUT_TRIGGER),
                            onAdcTrigger, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN1),
                            onGeneratorPin, this);
    avr_irq_register_notify(avr_get_interrupt_irq(m_avr, kTimer0CompareAVector),
                            onSampleClock, this);
    m_front.reset(m_avr->cycle);
    return true;
}

void EmulatedBoard::quietUart()
{
    // No console echo of the UART and no host sleep while the firmware
    // polls its status register: the bridge paces the MCU itself.
    std::uint32_t flags = 0;
    avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
}

void EmulatedBoard::reset()
{
    avr_reset(m_avr);
    quietUart();
    m_toReceive.clear();
    m_receiverFull = false;
    m_front.reset(m_avr->cycle);
}

bool EmulatedBoard::runUntil(std::uint64_t cycle)
{
    while (m_avr->cycle < cycle) {
        const int state = avr_run(m_avr);
        if (state == cpu_Done || state == cpu_Crashed)
            return false;
    }
    return true;
}

std::uint64_t EmulatedBoard::cycle() const { return m_avr->cycle; }

void EmulatedBoard::receive(const std::uint8_t *bytes, std::size_t count)
{
    m_toReceive.insert(m_toReceive.end(), bytes, bytes + count);
    feedReceiver();
}

std::vector<std::uint8_t> EmulatedBoard::takeSent()
{
    std::vector<std::uint8_t> sent;
    sent.swap(m_sent);
    return sent;
}

void EmulatedBoard::feedReceiver()
{
    while (!m_receiverFull && !m_toReceive.empty()) {
        const std::uint8_t byte = m_toReceive.front();
        m_toReceive.pop_front();
        avr_raise_irq(m_uartInput, byte);
    }
}

void EmulatedBoard::onUartOutput(avr_irq_t *, std::uint32_t value, void *self)
{
    auto *board = static_cast<EmulatedBoard *>(self);
    const std::uint64_t now = board->m_avr->cycle;
    if (board->m_bytesSent == 0)
        board->m_firstSentCycle = now;
    board->m_lastSentCycle = now;
    ++board->m_bytesSent;
    board->m_sent.push_back(static_cast<std::uint8_t>(value));
}

void EmulatedBoard::onUartXon(avr_irq_t *, std::uint32_t, void *self)
{
    auto *board = static_cast<EmulatedBoard *>(self);
    board->m_receiverFull = false;
    board->feedReceiver();
}

void EmulatedBoard::onUartXoff(avr_irq_t *, std::uint32_t, void *self)
{
    static_cast<EmulatedBoard *>(self)->m_receiverFull = true;
}

void EmulatedBoard::onAdcTrigger(avr_irq_t *, std::uint32_t value, void *self)
{
    auto *board = static_cast<EmulatedBoard *>(self);
    // simavr passes the mux's 32 bits as the value.
    avr_adc_mux_t mux{};
    std::memcpy(&mux, &value, sizeof value);
    if (mux.kind == ADC_MUX_SINGLE && mux.src == 0)
        avr_raise_irq(board->m_adc0, board->m_front.adcMillivolts(board->m_avr->cycle));
}

void EmulatedBoard::onSampleClock(avr_irq_t *, std::uint32_t value, void *self)
{
    // The vector turning pending is the compare match: the ADC's trigger
    // input sees the edge (simavr starts a conversion there while the
    // firmware has auto triggering on).
    if (value == 0)
        return;
    auto *board = static_cast<EmulatedBoard *>(self);
    avr_raise_irq(board->m_adcTrigger, 1);
    avr_raise_irq(board->m_adcTrigger, 0);
}

void EmulatedBoard::onGeneratorPin(avr_irq_t *, std::uint32_t value, void *self)
{
    auto *board = static_cast<EmulatedBoard *>(self);
    board->m_front.pinChanged(board->m_avr->cycle, value != 0);
}
