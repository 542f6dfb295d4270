// The board's firmware for an ATmega328P at 16 MHz (Arduino Uno), no Arduino
// core: it announces itself after every reset, takes settings commands at
// any moment, samples ADC0 at the time base's spacing into one of two sweep
// buffers while the UART streams the frame of the other, and drives the
// square-wave generator on OC1A (pin 9).
//
// Peripherals:
//   USART0   222222 baud (UBRR 8 with U2X: the nearest to 230400), 8N1;
//            receive by interrupt into a small ring, send by polling UDRE
//   Timer0   CTC at the sample spacing; its compare match auto-triggers
//            the ADC (the match's interrupt, empty, clears the flag so the
//            next match triggers again)
//   ADC      ADC0, AVcc reference, left-adjusted (8 bits in ADCH), 1 MHz
//            ADC clock (prescaler 16): 13 µs a conversion
//   Timer1   the generator, fast PWM with ICR1 as TOP on OC1A
//   Timer2   a free-running tick (16.4 ms) that ages partial commands

#include "board/CommandParser.h"
#include "board/Frame.h"
#include "board/GeneratorTiming.h"
#include "board/SampleClock.h"
#include "board/SweepRecorder.h"

#include <avr/interrupt.h>
#include <avr/io.h>

using namespace board;

namespace {

const uint8_t kUbrr = 8;             // 16 MHz / (8 * (8 + 1)) = 222222 baud
const uint8_t kAnnounceTicks = 10;   // 164 ms after reset: the port's opener is listening
const uint8_t kRxRingSize = 32;      // a power of two

uint8_t g_sweeps[2][kSweepSamples];
SweepRecorder g_recorder;
volatile bool g_sweepDone = false;
volatile uint8_t g_ticks = 0;

volatile uint8_t g_rx[kRxRingSize];
volatile uint8_t g_rxHead = 0; // written by the interrupt
volatile uint8_t g_rxTail = 0;  // written by the main loop

void setUpUart()
{
    // The rate last: simavr works the byte time out when UBRR0L is written.
    UCSR0A = _BV(U2X0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UBRR0H = 0;
    UBRR0L = kUbrr;
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

void sendBlocking(uint8_t byte)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = byte;
}

void setUpAdc()
{
    ADMUX = _BV(REFS0) | _BV(ADLAR);                                // AVcc, ADC0
    ADCSRB = _BV(ADTS1) | _BV(ADTS0);                               // Timer0 compare A
    DIDR0 = _BV(ADC0D);
    ADCSRA = _BV(ADEN) | _BV(ADATE) | _BV(ADIE) | _BV(ADPS2);       // /16: 1 MHz
}

void setUpTick()
{
    TCCR2A = 0;
    TCCR2B = _BV(CS22) | _BV(CS21) | _BV(CS20); // /1024, overflow every 16.384 ms
    TIMSK2 = _BV(TOIE2);
}

void applyGenerator(const Settings &settings)
{
    const GeneratorTiming timing = generatorTiming(settings.frequencyHz, settings.dutyPercent);
    DDRB |= _BV(DDB1);
    TCCR1B = 0;
    if (timing.drive != PinDrive::Wave) {
        TCCR1A = 0; // the pin as a plain output
        if (timing.drive == PinDrive::High)
            PORTB |= _BV(PORTB1);
        else
            PORTB &= ~_BV(PORTB1);
        return;
    }
    TCCR1A = _BV(COM1A1) | _BV(WGM11);
    ICR1 = timing.top;
    OCR1A = timing.compare;
    TCNT1 = 0;
    TCCR1B = _BV(WGM13) | _BV(WGM12) | timing.clockSelect;
}

void startSweep(uint8_t *buffer, const Settings &settings)
{
    const SampleClock clock = sampleClock(settings.timeBaseCode);
    TCCR0B = 0;
    g_recorder.start(buffer, settings.triggerLevel, settings.triggerEdge);
    g_sweepDone = false;
    TCCR0A = _BV(WGM01); // CTC
    OCR0A = clock.top;
    TCNT0 = 0;
    TIFR0 = _BV(OCF0A);
    TIMSK0 = _BV(OCIE0A);
    TCCR0B = clock.clockSelect;
}

// A command drops the sweep under way and any finished one still waiting for
// the line: both were taken with the settings before it. The sample clock
// stops first; a conversion it already started is let end (bounded: 13 ADC
// clocks are 208 CPU cycles) and its result dropped, so no sample of the old
// sweep reaches the new one.
void restartSweep(uint8_t *buffer, const Settings &settings)
{
    cli();
    TCCR0B = 0;
    for (uint16_t wait = 0; wait < 512 && (ADCSRA & _BV(ADSC)); ++wait) {
    }
    ADCSRA |= _BV(ADIF);
    startSweep(buffer, settings);
    sei();
}

} // namespace

// The ADC starts on the compare flag's rising edge; running this vector
// clears the flag for the next match.
EMPTY_INTERRUPT(TIMER0_COMPA_vect)

ISR(ADC_vect)
{
    if (g_recorder.add(ADCH)) {
        TCCR0B = 0;
        g_sweepDone = true;
    }
}

ISR(USART_RX_vect)
{
    const uint8_t byte = UDR0;
    const uint8_t next = (g_rxHead + 1) & (kRxRingSize - 1);
    if (next != g_rxTail) { // a full ring drops the byte; the parser resynchronises
        g_rx[g_rxHead] = byte;
        g_rxHead = next;
    }
}

ISR(TIMER2_OVF_vect) { ++g_ticks; }

int main()
{
    Settings settings;
    CommandParser parser;

    setUpUart();
    setUpTick();
    setUpAdc();
    applyGenerator(settings);
    sei();

    const uint8_t since = g_ticks;
    while (uint8_t(g_ticks - since) < kAnnounceTicks) {
    }
    for (uint8_t b : kMarker)
        sendBlocking(b);
    sendBlocking(kModelDigit);

    FrameSource frame;
    uint16_t sent = kFrameLength; // nothing streaming
    uint8_t sampling = 0;         // the buffer being filled
    startSweep(g_sweeps[sampling], settings);

    for (;;) {
        if (sent < kFrameLength && (UCSR0A & _BV(UDRE0)))
            UDR0 = frameByte(frame, sent++);

        if (g_sweepDone && sent == kFrameLength) {
            // The finished sweep's state is read only after its flag.
            __asm__ __volatile__("" ::: "memory");
            frame.samples = g_sweeps[sampling];
            frame.first = g_recorder.first();
            frame.triggerIndex = g_recorder.triggerIndex();
            frame.settings = settings;
            ++frame.number;
            if (frame.triggerIndex != kNoTrigger)
                breakRearmRuns(g_sweeps[sampling], frame.first);
            sent = 0;
            sampling ^= 1;
            startSweep(g_sweeps[sampling], settings);
        }

        while (g_rxTail != g_rxHead) {
            const uint8_t byte = g_rx[g_rxTail];
            g_rxTail = (g_rxTail + 1) & (kRxRingSize - 1);
            if (parser.feed(byte, g_ticks)) {
                // Only a change restarts the sweep: model 3's copy of the
                // command 50 ms later keeps the one begun after the first.
                const Settings next = parser.command();
                if (sameSettings(next, settings))
                    continue;
                if (next.frequencyHz != settings.frequencyHz
                    || next.dutyPercent != settings.dutyPercent)
                    applyGenerator(next);
                settings = next;
                // The frame on the line goes on; it was taken before.
                restartSweep(g_sweeps[sampling], settings);
            }
        }
    }
}
