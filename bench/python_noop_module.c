/* The floor of any call into an extension module: kestrane_noop.noop(x)
 * takes its one argument the way lib_Kestrane's functions do (positional
 * arguments as one tuple, count checked) and does nothing with it. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyObject* noop(PyObject* self, PyObject* args) {
    (void)self;
    if (PyTuple_GET_SIZE(args) != 1) {
        PyErr_SetString(PyExc_TypeError, "noop() takes exactly 1 argument");
        return NULL;
    }
    return PyLong_FromLong(0);
}

static PyMethodDef methods[] = {
    {"noop", noop, METH_VARARGS, "Does nothing with its one argument."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {PyModuleDef_HEAD_INIT, "kestrane_noop", NULL, -1, methods,
                                    NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit_kestrane_noop(void) { return PyModule_Create(&module); }
