import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;
import org.junit.Test;

/** The symbols libKestraneJ exports and the natives KestraneJJNI declares. */
public class ExportListTest {
    /** The forms of tests/bindings/surface.txt: operation, native, signature, prototype. */
    static List<String[]> surface() throws IOException {
        List<String[]> forms = new ArrayList<>();
        for (String line : Files.readAllLines(Paths.get(System.getProperty("kestrane.surface"))))
            if (!line.isBlank() && !line.startsWith("#")) forms.add(line.split("\t"));
        return forms;
    }

    private static List<String> natives() throws IOException {
        List<String> names = new ArrayList<>();
        for (String[] form : surface()) names.add(form[1]);
        return names;
    }

    /** The JNI short name of a method of the unnamed-package class KestraneJJNI. */
    private static String shortName(String method) {
        return "Java_KestraneJJNI_" + method.replace("_", "_1");
    }

    @Test
    public void exportsExactlyTheNativesAndNoOtherJniSymbol() throws Exception {
        Process nm = new ProcessBuilder(System.getProperty("kestrane.nm"), "-D", "--defined-only",
                System.getProperty("kestrane.library")).redirectErrorStream(true).start();
        TreeSet<String> jni = new TreeSet<>();
        try (BufferedReader out = new BufferedReader(new InputStreamReader(nm.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = out.readLine()) != null; ) {
                String[] fields = line.trim().split("\\s+");
                String symbol = fields[fields.length - 1];
                if (symbol.startsWith("Java_") || symbol.startsWith("JNI_")) jni.add(symbol);
            }
        }
        assertEquals(0, nm.waitFor());
        TreeSet<String> expected = new TreeSet<>();
        for (String name : natives()) expected.add(shortName(name));
        assertEquals(expected, jni);
    }

    @Test
    public void shortNamesEscapeUnderscores() {
        assertEquals("Java_KestraneJJNI_Kestrane_1getWidth", shortName("Kestrane_getWidth"));
        assertEquals("Java_KestraneJJNI_Kestrane_1jpeg_1_1SWIG_13", shortName("Kestrane_jpeg__SWIG_3"));
        assertEquals("Java_KestraneJJNI_new_1Peak", shortName("new_Peak"));
    }

    @Test
    public void declaresExactlyTheNativesInOrder() throws Exception {
        TreeSet<String> declared = new TreeSet<>();
        for (Method method : KestraneJJNI.class.getDeclaredMethods()) {
            int modifiers = method.getModifiers();
            assertTrue(method.getName(), Modifier.isNative(modifiers) && Modifier.isStatic(modifiers)
                    && Modifier.isPublic(modifiers));
            declared.add(method.getName());
        }
        assertEquals(new TreeSet<>(natives()), declared);
    }

    private static String signature(String name) {
        for (Method method : KestraneJJNI.class.getDeclaredMethods()) {
            if (!method.getName().equals(name)) continue;
            StringBuilder text = new StringBuilder(method.getReturnType().getSimpleName()).append('(');
            Class<?>[] types = method.getParameterTypes();
            for (int k = 0; k < types.length; ++k) text.append(k == 0 ? "" : ",").append(types[k].getSimpleName());
            return text.append(')').toString();
        }
        return null;
    }

    @Test
    public void signaturesAsTheSurfaceListsThem() throws Exception {
        for (String[] form : surface()) assertEquals(form[1], form[2], signature(form[1]));
    }
}
