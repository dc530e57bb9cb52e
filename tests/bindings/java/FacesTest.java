import static org.junit.Assert.assertEquals;

import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.Test;

/**
 * Every form of the surface file has its face in the Java classes: a
 * constructor, close(), a method of its class (or of Kestrane for a free
 * function) or a record field's accessor, taking the form's arguments.
 */
public class FacesTest {
    private static final List<String> CLASSES =
            Arrays.asList("Kestrane", "KestraneException", "PeakList", "Peak", "Profile", "ProfPeak");

    // Forms of types no Java class holds (unsigned char and unsigned short
    // arrays come only from other modules): the raw natives are their face.
    private static final List<String> RAW_ONLY =
            Arrays.asList("downSample", "invertImage", "byteSwap__SWIG_0", "atPos__SWIG_0", "atPos__SWIG_1",
                    "atPos__SWIG_2", "atPos__SWIG_3");

    /**
     * The arguments a face takes for a native of this signature: each handle
     * followed by its object is one argument, self is none, and the three
     * floats that the circle fits write (three plain handles after floats)
     * are one float[].
     */
    private static int faceArity(String signature, boolean method, String nativeName) {
        String inside = signature.substring(signature.indexOf('(') + 1, signature.length() - 1);
        List<String> types = inside.isEmpty() ? new ArrayList<>() : Arrays.asList(inside.split(","));
        int count = types.size();
        for (String type : types)
            if (CLASSES.contains(type)) --count;
        if (method) --count;
        if (nativeName.equals("fitCircle") || nativeName.equals("PeakList_circle")) count -= 2;
        return count;
    }

    private static boolean hasMethod(Class<?> type, String name, int arity) {
        for (Method m : type.getMethods())
            if (m.getName().equals(name) && m.getParameterCount() == arity && Modifier.isPublic(m.getModifiers()))
                return true;
        return false;
    }

    private static boolean hasConstructor(Class<?> type, int arity) {
        for (Constructor<?> c : type.getConstructors())
            if (c.getParameterCount() == arity) return true;
        return false;
    }

    private static String capitalised(String name) {
        return Character.toUpperCase(name.charAt(0)) + name.substring(1);
    }

    @Test
    public void everyFormHasAFace() throws Exception {
        List<String> missing = new ArrayList<>();
        for (String[] form : ExportListTest.surface()) {
            String operation = form[0], nativeName = form[1], signature = form[2];
            if (RAW_ONLY.contains(nativeName) || RAW_ONLY.contains(operation)) continue;
            int split = operation.indexOf('_');
            String owner = split < 0 ? "" : operation.substring(0, split);
            String member = split < 0 ? operation : operation.substring(split + 1);
            boolean found;
            if (owner.equals("new")) {
                found = hasConstructor(Class.forName(member), faceArity(signature, false, nativeName));
            } else if (owner.equals("delete")) {
                found = AutoCloseable.class.isAssignableFrom(Class.forName(member));
            } else if (CLASSES.contains(owner)) {
                Class<?> type = Class.forName(owner);
                if (member.endsWith("_get") || member.endsWith("_set")) {
                    String field = member.substring(0, member.length() - 4);
                    boolean getter = member.endsWith("_get");
                    found = hasMethod(type, (getter ? "get" : "set") + capitalised(field), getter ? 0 : 1);
                } else {
                    found = hasMethod(type, member, faceArity(signature, true, nativeName));
                }
            } else {
                found = hasMethod(Kestrane.class, operation, faceArity(signature, false, nativeName));
            }
            if (!found) missing.add(nativeName + " " + signature);
        }
        assertEquals(new ArrayList<String>(), missing);
    }
}
