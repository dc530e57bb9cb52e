# Shared by the test files: tcltest, the package, a frame writer and helpers.
package require tcltest 2
namespace import ::tcltest::*
package require kestrane

# An ADSC frame of size x size pixels written by the fixture program.
proc makeFrame {path {size 128}} {
    exec $::env(KESTRANE_FRAME_WRITER) $path $size
    return $path
}

# The result and the error code of a script that must fail.
proc failure {script} {
    if {![catch {uplevel 1 $script} message]} {
        return [list no-error $message]
    }
    return [list $message $::errorCode]
}

# Only the message.
proc message {script} {
    return [lindex [uplevel 1 [list failure $script]] 0]
}

proc isHandle {text type} {
    return [regexp "^_\[0-9a-f\]{16}$type\$" $text]
}

# tcltest reports failures but does not turn them into an exit status.
proc finish {} {
    set failed $::tcltest::numTests(Failed)
    cleanupTests
    exit [expr {$failed > 0}]
}

# The package's shared library, for loading into other interpreters.
set packageLibrary [file join [lindex $env(TCLLIBPATH) 0] libKestrane[info sharedlibextension]]
