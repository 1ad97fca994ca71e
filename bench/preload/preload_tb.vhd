-- One preload of a memory of DEPTH 32-bit words, chosen by KIND: "model"
-- (the example package), "vhpi" (load_file_vhpi), "hread" (std.textio's
-- hread on one value a line), "store" (a loop that stores as many words
-- without reading anything). The word at PROBE and the top one are shown, so
-- that no simulator can leave the memory out.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;

entity preload_tb is
    generic (
        KIND : string := "store";
        DEPTH : positive := 262144;
        FILE_NAME : string := "";
        PROBE : natural := 0
    );
end entity;

architecture bench of preload_tb is
begin
    model : if KIND = "model" generate
        process
            variable memory : work.load_file_pkg.word_array_pointer :=
                new work.load_file_pkg.word_array(0 to DEPTH - 1)(31 downto 0);
            variable first, last : integer;
        begin
            work.load_file_pkg.load_load_file(FILE_NAME, memory.all, first, last);
            report to_hstring(memory(PROBE)) & " " & to_hstring(memory(DEPTH - 1));
            wait;
        end process;
    end generate;

    vhpi : if KIND = "vhpi" generate
        process
            variable memory : work.load_file_vhpi.word32_array_pointer :=
                new work.load_file_vhpi.word32_array(0 to DEPTH - 1);
        begin
            work.load_file_vhpi.load_file_read(FILE_NAME, memory.all);
            report to_hstring(memory(PROBE)) & " " & to_hstring(memory(DEPTH - 1));
            wait;
        end process;
    end generate;

    hread_lines : if KIND = "hread" generate
        process
            variable memory : work.load_file_vhpi.word32_array_pointer :=
                new work.load_file_vhpi.word32_array(0 to DEPTH - 1);
            file values : text;
            variable text_line : line;
            variable index : natural := 0;
        begin
            file_open(values, FILE_NAME, read_mode);
            while not endfile(values) loop
                readline(values, text_line);
                hread(text_line, memory(index));
                index := index + 1;
            end loop;
            file_close(values);
            report to_hstring(memory(PROBE)) & " " & to_hstring(memory(DEPTH - 1));
            wait;
        end process;
    end generate;

    store : if KIND = "store" generate
        process
            variable memory : work.load_file_vhpi.word32_array_pointer :=
                new work.load_file_vhpi.word32_array(0 to DEPTH - 1);
            variable value : unsigned(31 downto 0) := to_unsigned(PROBE, 32);
        begin
            for index in 0 to DEPTH - 1 loop
                memory(index) := std_logic_vector(value);
                value := value + x"9E3779B9";
            end loop;
            report to_hstring(memory(PROBE)) & " " & to_hstring(memory(DEPTH - 1));
            wait;
        end process;
    end generate;
end architecture;
