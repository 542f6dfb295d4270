#pragma once
// The firmware running in simavr's ATmega328P at 16 MHz: its UART as bytes
// in and out, its ADC0 fed at every conversion from the analog front end,
// its generator pin (PB1, OC1A) watched for the front end, and the ADC's
// auto trigger by Timer0's compare match, which simavr 1.6 lacks, done
// here: the match's interrupt turning pending raises the ADC's trigger.
//
// Single-threaded: everything happens inside run().

#include "AnalogFront.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;

class EmulatedBoard {
public:
    static constexpr double kCpuHz = 16e6;

    EmulatedBoard(const CircuitDesign &circuit, std::uint32_t seed);
    ~EmulatedBoard();
    EmulatedBoard(const EmulatedBoard &) = delete;
    EmulatedBoard &operator=(const EmulatedBoard &) = delete;

    // Loads the firmware's ELF; false with error set on failure.
    bool load(const std::string &elfPath, std::string &error);

    // The reset line: the MCU starts its firmware again; bytes not yet
    // taken by its UART are dropped.
    void reset();
    // Runs the MCU until its cycle count reaches cycle (or it stops: false).
    bool runUntil(std::uint64_t cycle);
    std::uint64_t cycle() const;

    // Bytes for the MCU's receiver, taken at its UART's pace.
    void receive(const std::uint8_t *bytes, std::size_t count);
    // Takes what the MCU's transmitter has sent since the last call.
    std::vector<std::uint8_t> takeSent();

    // What the UART has sent since load: bytes and the cycles they span
    // (from the first byte's start), for the measured line rate.
    std::uint64_t bytesSent() const { return m_bytesSent; }
    std::uint64_t sendingCycles() const { return m_lastSentCycle - m_firstSentCycle; }

private:
    static void onUartOutput(avr_irq_t *irq, std::uint32_t value, void *self);
    static void onUartXon(avr_irq_t *irq, std::uint32_t value, void *self);
    static void onUartXoff(avr_irq_t *irq, std::uint32_t value, void *self);
    static void onAdcTrigger(avr_irq_t *irq, std::uint32_t value, void *self);
    static void onSampleClock(avr_irq_t *irq, std::uint32_t value, void *self);
    static void onGeneratorPin(avr_irq_t *irq, std::uint32_t value, void *self);
    void feedReceiver();
    void quietUart();

    avr_t *m_avr = nullptr;
    AnalogFront m_front;
    avr_irq_t *m_uartInput = nullptr;
    avr_irq_t *m_adc0 = nullptr;
    avr_irq_t *m_adcTrigger = nullptr;
    bool m_receiverFull = false;
    std::deque<std::uint8_t> m_toReceive;
    std::vector<std::uint8_t> m_sent;
    std::uint64_t m_bytesSent = 0;
    std::uint64_t m_firstSentCycle = 0;
    std::uint64_t m_lastSentCycle = 0;
};
