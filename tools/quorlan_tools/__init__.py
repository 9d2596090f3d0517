"""The researcher tools of quorlan, as one package; each command in tools/
(plot_logs, compare_runs, run_grid, reference_optima) is a thin entry point
over cli/, which holds each command's command line.

What quorlan writes, read as quorlan writes it:
    settings          the change degree, period and rate by quorlan's own rules
    names             the names of its logs and journal, made and read back
    logs              its performance and diversity logs
    traces            its per-trial traces, their columns from the companion's schema

References and errors:
    reference_files   the references files of reference_optima
    reference_set     which references file serves a run
    error_measures    the offline and best-before-change errors, and their intervals
    optima            reference_optima's work: a row per environment, the cached file
    environment_files the environments quorlan_environments exports
    exact_tsp, external_solvers, tour_bounds   the solvers and bounds

Tables and figures:
    experiments       compare_runs' inputs as experiments
    statistics        the tests of compare_runs
    tables            the table's columns, its Markdown and CSV forms
    latex_table       its LaTeX form, and how wide it will be
    curves            plot_logs' curves and their names
    figures           the figure

Grids:
    grid              the experiments of a grid, and its folders
    grid_run          running them: one alone, or all through GNU parallel

What every tool does the same way, written once:
    failures          the exit statuses and the errors that carry them
    inputs            reading an input whole, only from a regular file
    outputs           writing an output whole, only onto the tool's own file
    stops             stop signals passed on to what the tool started
    interpreter       finding a Python with the modules a tool needs
"""
