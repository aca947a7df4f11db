#ifndef RPI_WIRINGPI_H
#define RPI_WIRINGPI_H

// The wiringPi calls the player makes, found in the shared library at run
// time: the player starts and runs without it, and a missing library counts
// as a failed GPIO set-up.

#define RPI_PIN_INPUT  0
#define RPI_PIN_OUTPUT 1

struct rpi_wiringpi {
    int (*wiringPiSetup)();
    void (*pinMode)(int pin, int mode);
    void (*digitalWrite)(int pin, int value);
    int (*digitalRead)(int pin);
    int (*wiringPiSPISetup)(int channel, int speed);
    int (*wiringPiSPIDataRW)(int channel, unsigned char *data, int len);
    void (*delayMicroseconds)(unsigned int us);
};

// The file dlopen looks for.
extern const char *rpi_wiringpi_library;

// The calls in use: those a test installed, else the library's, loaded on
// the first call (one try a run); null when the library or one of its calls
// is missing.
const rpi_wiringpi *rpi_wiringpi_get();
// Why rpi_wiringpi_get found no calls: the library could not be loaded (with
// the loader's reason) or lacks a call; empty while nothing went wrong.
const char *rpi_wiringpi_problem();
// Installs calls in place of the library's; null goes back to the library
// and lets the next rpi_wiringpi_get try to load it again.
void rpi_wiringpi_use(const rpi_wiringpi *calls);

#endif
