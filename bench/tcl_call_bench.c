/* Cost of calling a simple command of the Tcl package against the floor of
 * any extension command: an empty C command with the same number of words,
 * registered here, timed in the same interpreter by the same `time` loop.
 *
 *   tcl_call_bench [calls] [rounds]     (10^6 calls, 5 rounds by default)
 *
 * Prints the best per-call time of each over the rounds and the ratios
 * (targets: at most 2x for the plain command, 3x for the object command).
 * Each is set against the empty command called with words of the same kind:
 * a variable's value for the plain command, two literal words for the
 * object command.  atPos on a frame's pixels and on its float vector is
 * set against the plain getter (target: at most 1.3x). */
#include <stdio.h>
#include <stdlib.h>
#include <tcl.h>

static int emptyCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    (void)clientData;
    (void)interp;
    (void)objc;
    (void)objv;
    return TCL_OK;
}

/* A flat 64 x 64 ADSC frame in a new temporary file, loaded into $pixelFrame;
 * $pixels and $vector are its pixel buffer and its three-float vector. */
static const char* const loadSmallFrame =
    "set header \"{\\n\"\n"
    "foreach {k v} {HEADER_BYTES {  512} DIM 2 BYTE_ORDER little_endian TYPE unsigned_short SIZE1 64 SIZE2 64\n"
    "    PIXEL_SIZE 0.1024 BIN 2x2 ADC slow DETECTOR_SN 915 DATE {Tue Jun 24 10:11:12 2025} TIME 1.5\n"
    "    DISTANCE 150.0 TWOTHETA 0.00 AXIS phi OSC_START 10.0 OSC_RANGE 1.0 WAVELENGTH 0.9795\n"
    "    BEAM_CENTER_X 3.2 BEAM_CENTER_Y 3.2} { append header \"$k=$v;\\n\" }\n"
    "append header \"}\\n\"\n"
    "set channel [file tempfile path kestrane_bench.img]\n"
    "fconfigure $channel -translation binary\n"
    "puts -nonewline $channel [format %-512s $header][binary format s4096 [lrepeat 4096 20]]\n"
    "close $channel\n"
    "set pixelFrame [new_Kestrane $path]\n"
    "file delete $path\n"
    "set pixels [Kestrane_getImage $pixelFrame]\n"
    "set vector [Kestrane_getR $pixelFrame]\n";

static double perCall(Tcl_Interp* interp, const char* body, long calls) {
    char script[256];
    snprintf(script, sizeof script, "lindex [time {%s} %ld] 0", body, calls);
    if (Tcl_Eval(interp, script) != TCL_OK) {
        fprintf(stderr, "tcl_call_bench: %s\n", Tcl_GetStringResult(interp));
        exit(1);
    }
    return atof(Tcl_GetStringResult(interp)) * 1000.0; /* microseconds -> nanoseconds */
}

int main(int argc, char** argv) {
    long calls = argc > 1 ? atol(argv[1]) : 1000000;
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tcl_Eval(interp, "load " KESTRANE_TCL_LIBRARY " Kestrane") != TCL_OK ||
        Tcl_Eval(interp, "set f [new_Kestrane]; Kestrane g") != TCL_OK || Tcl_Eval(interp, loadSmallFrame) != TCL_OK) {
        fprintf(stderr, "tcl_call_bench: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Tcl_CreateObjCommand(interp, "empty", emptyCommand, NULL, NULL);
    double empty = 1e30, emptyLiteral = 1e30, plain = 1e30, object = 1e30, pixel = 1e30, element = 1e30;
    for (int round = 0; round < rounds; ++round) {
        double e = perCall(interp, "empty $f", calls);
        double l = perCall(interp, "empty getWidth", calls);
        double p = perCall(interp, "Kestrane_getWidth $f", calls);
        double o = perCall(interp, "g getWidth", calls);
        double x = perCall(interp, "atPos 4000 $pixels", calls);
        double v = perCall(interp, "atPos 2 $vector", calls);
        if (e < empty) empty = e;
        if (l < emptyLiteral) emptyLiteral = l;
        if (p < plain) plain = p;
        if (o < object) object = o;
        if (x < pixel) pixel = x;
        if (v < element) element = v;
    }
    printf("%ld calls, best of %d rounds, per call:\n", calls, rounds);
    printf("  empty C command (empty $f)            %8.1f ns\n", empty);
    printf("  empty C command (empty getWidth)      %8.1f ns\n", emptyLiteral);
    printf("  plain command (Kestrane_getWidth $f)  %8.1f ns   ratio %.2f to empty $f (target <= 2)\n", plain,
           plain / empty);
    printf("  object command (g getWidth)           %8.1f ns   ratio %.2f to empty getWidth (target <= 3)\n", object,
           object / emptyLiteral);
    printf("  atPos 4000 $pixels (unsigned int *)   %8.1f ns   ratio %.2f to Kestrane_getWidth $f (target <= 1.3)\n",
           pixel, pixel / plain);
    printf("  atPos 2 $vector (float *)             %8.1f ns   ratio %.2f to Kestrane_getWidth $f (target <= 1.3)\n",
           element, element / plain);
    Tcl_DeleteInterp(interp);
    return 0;
}
