"""Prints the directory for modules installed under the prefix given as the
one argument, as the interpreter that runs this script names it.

Debian's interpreter, for one, installs under /usr/local into
/usr/local/lib/python3.X/dist-packages (its default scheme, "posix_local"),
keeps /usr/lib/python3/dist-packages for the prefix /usr ("deb_system"), and
searches both; under any other prefix it searches nothing.  So: the first
install scheme of this interpreter that installs into exactly this prefix and
whose module directory the interpreter searches, its default scheme first;
else the standard layout <prefix>/lib/python3.X/site-packages, which a user
puts on PYTHONPATH.
"""
import os
import site
import sys
import sysconfig


def searched_directories():
    # Debian's site.getsitepackages() also names the directories that do not
    # exist yet, which sys.path leaves out.
    found = list(site.getsitepackages()) + sys.path
    return {os.path.normpath(d) for d in found if d}


def site_directory(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    searched = searched_directories()
    default = getattr(sysconfig, "get_default_scheme", lambda: "posix_prefix")()
    schemes = [default] + [s for s in sysconfig.get_scheme_names() if s != default]
    under_prefix = {"base": prefix, "platbase": prefix}
    for scheme in schemes:
        # The scheme as the interpreter uses it, then moved to the prefix.
        for variables in (None, under_prefix):
            paths = sysconfig.get_paths(scheme, vars=variables)
            if (os.path.normpath(paths["data"]) == prefix
                    and os.path.normpath(paths["platlib"]) in searched):
                return os.path.normpath(paths["platlib"])
    return os.path.normpath(sysconfig.get_path("platlib", "posix_prefix", vars=under_prefix))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python_site_dir.py <prefix>")
    print(site_directory(sys.argv[1]))
